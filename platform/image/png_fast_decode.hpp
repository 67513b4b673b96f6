#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture.hpp"

namespace glyphmill::image {

// The common layouts (8-bit RGBA or RGB, not interlaced, no tRNS) decoded with libdeflate,
// which inflates about twice as fast as zlib. Returns nothing for any other layout and for
// anything unexpected in the file, leaving the general decoder to handle or report it.
std::optional<Picture> decodeCommonPng(std::span<const std::uint8_t> png);

// True exactly when decodeCommonPng would return a picture, found without building it: the
// data is inflated with every check the decoder makes, and each row's filter type is looked at.
bool commonPngDecodes(std::span<const std::uint8_t> png);

}  // namespace glyphmill::image
