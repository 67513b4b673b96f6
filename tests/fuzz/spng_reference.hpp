#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image/picture.hpp"

namespace glyphmill::fuzz {

// libspng's reading of a PNG file to 8-bit RGBA: a decoder of its own, sharing neither our
// libpng path nor our fast one, so it judges both. 16-bit samples are brought to 8 bits as our
// reader does (rounded, not cut).
struct SpngVerdict {
    std::optional<image::Picture> picture;  // nothing when libspng refuses the file
    // libspng refused the image data itself (its stream, its filters, its length, its place),
    // not one of the other chunks, which the two libraries judge by rules of their own.
    bool imageDataRefused = false;
    int error = 0;
};
SpngVerdict decodeWithSpng(std::span<const std::uint8_t> png);

}  // namespace glyphmill::fuzz
