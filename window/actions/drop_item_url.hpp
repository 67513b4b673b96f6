#pragma once

#include <QUrl>

#include <optional>

#include "platform/desktop/desktop_services.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::window::actions {

// The URL a dropped item answered with: its bytes' text when that is a valid URL, the URL
// itself, or none.
std::optional<QUrl> urlFromDropItem(const desktop::ItemProvider::Item& item);

// The path handed to validation. A URL that names no local file has no path: an empty one,
// which validation refuses like any other non-picture.
state::FileURL pathFromURL(const QUrl& url);

}  // namespace glyphmill::window::actions
