#include <QList>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "platform/desktop/desktop_services.hpp"
#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

// One dropped local file, byte for byte as the drop names it (a name need not be valid UTF-8).
// The drop already names it, so it answers at once with its path.
class DroppedFile final : public ItemProvider {
public:
    explicit DroppedFile(FilePath path) : path_(std::move(path)) {}

    void loadFilePath(Completion completion) override { completion(path_, std::nullopt); }

private:
    FilePath path_;
};

}  // namespace

std::vector<std::shared_ptr<ItemProvider>> itemProvidersFromMimeData(const QMimeData& data)
{
    std::vector<std::shared_ptr<ItemProvider>> items;
    if (!data.hasUrls())
        return items;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            items.push_back(std::make_shared<DroppedFile>(pathFromFileURL(url)));
    }
    return items;
}

bool offersFileURL(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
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
