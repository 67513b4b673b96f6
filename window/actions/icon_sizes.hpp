#pragma once

#include <QString>

#include <vector>

#include "engine/icon_sizes.hpp"
#include "platform/desktop/path_text.hpp"

namespace glyphmill::window::actions {

// A made icon's pictures as its file holds them, or, where they cannot be read, the text that
// says why (and `sizes` is empty).
struct IconSizesReading {
    std::vector<engine::IconSize> sizes;
    QString problem;
};

// Reads the icon at `icon` on the calling thread; never throws.
IconSizesReading readIconSizes(const desktop::FilePath& icon);

}  // namespace glyphmill::window::actions
