/*
 * Turns what a dropped item delivers into a URL, and a URL into the local path that validation
 * receives.
 */
#include "window/actions/drop_item_url.hpp"

#include "platform/desktop/path_text.hpp"

namespace glyphmill::window::actions {

using state::FileURL;

std::optional<QUrl> urlFromDropItem(const desktop::ItemProvider::Item& item)
{
    if (const auto* bytes = std::get_if<QByteArray>(&item)) {
        // Strict mode rejects malformed text instead of repairing it.
        QUrl url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
        if (url.isEmpty() || !url.isValid())
            return std::nullopt;
        return url;
    }
    if (const auto* url = std::get_if<QUrl>(&item))
        return *url;
    return std::nullopt;
}

FileURL pathFromURL(const QUrl& url)
{
    // An https address, for instance, gives an empty path.
    if (!url.isLocalFile())
        return {};
    return desktop::pathFromQString(url.toLocalFile());
}

}  // namespace glyphmill::window::actions
