#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::ico {

// The bitmap form of an icon entry, as every Windows resource compiler reads it: a 40-byte
// header whose height counts the colour rows and the mask rows together, 32-bit BGRA colour rows
// bottom up, then the 1-bit AND mask bottom up, its rows padded to 32 bits, set where the
// picture is fully transparent. The colours under transparent pixels are kept as they are.
std::vector<std::uint8_t> encodeDib(const image::Picture& picture);

// Decodes a bitmap entry as others write them: 1, 4 and 8 bits with a palette, 24 or 32 bits,
// uncompressed, with its AND mask (which a 32-bit entry may leave out). A 32-bit entry takes its
// alpha from its pixels, unless every alpha byte is 0, as in bitmaps made before alpha, where the
// mask decides. Throws IcoError(badBitmap) naming `file` and `entry`.
image::Picture decodeDib(std::span<const std::uint8_t> data, const std::filesystem::path& file,
                         const std::string& entry);

}  // namespace glyphmill::ico
