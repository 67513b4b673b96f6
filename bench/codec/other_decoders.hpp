#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace glyphmill::bench {

// Whole-picture decoders to RGBA8 that our reader is measured against.
std::vector<std::uint8_t> decodeWithLibpng(std::span<const std::uint8_t> png);
#ifdef GLYPHMILL_HAVE_SPNG
std::vector<std::uint8_t> decodeWithSpng(std::span<const std::uint8_t> png);
#endif

}  // namespace glyphmill::bench
