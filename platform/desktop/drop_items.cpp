/*
 * Converts between a drag's URL list and local paths, leaving the byte-for-byte work to
 * pathFromFileURL and fileURLFromPath.
 */
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "platform/desktop/desktop_services.hpp"
#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

std::vector<FilePath> droppedFiles(const QMimeData& data)
{
    std::vector<FilePath> files;
    if (!data.hasUrls())
        return files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            files.push_back(pathFromFileURL(url));
    }
    return files;
}

bool offersFileURL(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    // Kept in a named list because urls() returns a fresh one by value: begin() and end() from two
    // calls would belong to different lists.
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

std::unique_ptr<QMimeData> mimeDataForFile(const FilePath& file)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({fileURLFromPath(file)});
    return data;
}

}  // namespace glyphmill::desktop
