#pragma once

#include <array>
#include <cstdint>

namespace glyphmill::engine {

// What one generation makes, each from the same resizes.
struct OutputFormats {
    bool icns = true;      // <name>.icns, and <name>.iconset when kept
    bool ico = false;      // <name>.ico for Windows
    bool hicolor = false;  // hicolor/<N>x<N>/apps/<name>.png, the freedesktop icon theme's layout
    bool operator==(const OutputFormats&) const = default;
};

// The sides of the Windows icon (as the packer takes them, icon_<N>x<N>.png) and of the icon
// theme set, ascending.
inline constexpr std::array<std::uint32_t, 10> kIcoSides = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
inline constexpr std::array<std::uint32_t, 9> kHicolorSides = {16, 22, 24, 32, 48, 64, 128, 256, 512};

}  // namespace glyphmill::engine
