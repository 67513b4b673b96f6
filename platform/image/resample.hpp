#pragma once

#include <cstdint>

#include "picture.hpp"

namespace glyphmill::image {

// Scales `source` to width × height by an exact area average: every output pixel is the mean of
// the source area it covers, with partly covered source pixels weighted by their covered
// fraction. Colour is averaged in linear light and weighted by alpha (premultiplied), in float,
// and rounded once to 8 bits at the end.
Picture resizeByArea(const Picture& source, std::uint32_t width, std::uint32_t height);

}  // namespace glyphmill::image
