#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphmill::image {

// A decoded picture: 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom,
// no padding between rows.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    std::size_t rowBytes() const { return std::size_t{width} * 4; }
    bool operator==(const Picture&) const = default;
};

}  // namespace glyphmill::image
