#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/image/picture.hpp"

namespace glyphmill::icns {

// Why JPEG 2000 data was refused, as a phrase that follows the element's name
// ("does not decode: …", "holds a 128x128 picture instead of 256x256").
class Jpeg2000Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when `bytes` start like JPEG 2000: the JP2 signature box, or a bare codestream
// (start-of-codestream marker followed by the image and tile size marker).
bool isJpeg2000(std::span<const std::uint8_t> bytes);

// Decodes a whole JP2 file or bare codestream of exactly `side` × `side` pixels to 8-bit RGBA:
// grey or RGB (sYCC converted), any precision scaled to 8 bits, and the alpha channel where there
// is one (premultiplied alpha made straight), otherwise opaque. The size, the number of
// channels (at most four) and of tiles (at most 4096) are checked from the codestream's header
// before the decoder sets anything up, and a truncated or damaged stream is refused rather than
// decoded in part. Throws Jpeg2000Error.
image::Picture decodeJpeg2000(std::span<const std::uint8_t> bytes, std::uint32_t side);

}  // namespace glyphmill::icns
