#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::bench {

// The reference writer the libdeflate one is measured against: libpng over zlib.
// `filters` is a PNG_FILTER_* mask, `level` zlib's compression level.
std::vector<std::uint8_t> encodeWithLibpng(const image::Picture& picture, int filters, int level);

}  // namespace glyphmill::bench
