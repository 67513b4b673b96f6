#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/picture.hpp"

namespace glyphmill::fuzz {

// libpng's own reading of a PNG file to 8-bit RGBA, with libpng's default checks and the size
// limits our reader allows: the judge of what a valid file is and what its pixels are. Nothing
// when libpng refuses the file.
std::optional<image::Picture> decodeWithLibpng(std::span<const std::uint8_t> png);

}  // namespace glyphmill::fuzz
