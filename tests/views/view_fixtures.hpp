#pragma once

#include <QPalette>
#include <QString>

#include <memory>

#include "platform/image/picture.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::testing {

// A picture with a bright, busy pattern and opaque pixels everywhere.
std::shared_ptr<const image::Picture> patternPicture(std::uint32_t width, std::uint32_t height);

// A dark desktop palette, as a dark theme would give.
QPalette darkPalette();

// Puts the state into one of the window's usual looks: "empty", "hovering", "picture",
// "busy", "done", "failed" or "long" (a long file name and a multi-line status).
void applyLook(window::state::WindowState& state, const QString& look);

}  // namespace glyphmill::testing
