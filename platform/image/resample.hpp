#pragma once

#include <cstddef>
#include <cstdint>

#include "picture.hpp"

namespace glyphmill::image {

// Scales `source` to width × height by an exact area average: every output pixel is the mean of
// the source area it covers, with partly covered source pixels weighted by their covered
// fraction. Colour is averaged in linear light and weighted by alpha (premultiplied), in float,
// and rounded once to 8 bits at the end. Up to `threads` threads share the work; the result is
// the same for any number of them.
Picture resizeByArea(const Picture& source, std::uint32_t width, std::uint32_t height, std::size_t threads = 1);

}  // namespace glyphmill::image
