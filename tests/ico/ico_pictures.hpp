#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::testing {

// A side × side picture with opaque, half-transparent and fully transparent pixels, colours kept
// under the transparent ones, different at every side.
inline image::Picture variedPicture(std::uint32_t side)
{
    image::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * side + x) * 4;
            q[0] = static_cast<std::uint8_t>(x * 7 + side);
            q[1] = static_cast<std::uint8_t>(y * 5);
            q[2] = static_cast<std::uint8_t>((x ^ y) * 3);
            q[3] = static_cast<std::uint8_t>(x < side / 4 ? 0 : x < side / 2 ? 128 + y % 64 : 255);
        }
    return p;
}

}  // namespace glyphmill::testing
