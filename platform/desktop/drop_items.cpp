#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

#include "platform/desktop/desktop_services.hpp"

namespace glyphmill::desktop {

namespace {

// One dropped file URL; answers with the URL's bytes on a pool thread, as a drag source would.
class DroppedURLItem final : public ItemProvider {
public:
    explicit DroppedURLItem(QUrl url) : url_(std::move(url)) {}

    void loadFileURL(Completion completion) override
    {
        QThreadPool::globalInstance()->start(
            [bytes = url_.toEncoded(), completion = std::move(completion)]() mutable {
                completion(Item{bytes}, std::nullopt);
                completion = nullptr;
            });
    }

private:
    QUrl url_;
};

}  // namespace

std::vector<std::shared_ptr<ItemProvider>> itemProvidersFromMimeData(const QMimeData& data)
{
    std::vector<std::shared_ptr<ItemProvider>> items;
    if (!data.hasUrls())
        return items;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            items.push_back(std::make_shared<DroppedURLItem>(url));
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

}  // namespace glyphmill::desktop
