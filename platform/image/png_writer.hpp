#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture.hpp"
#include "png_chunks.hpp"

namespace glyphmill::image {

// How each row is predicted before compression.
enum class PngFilter {
    none,
    sub,
    up,
    average,
    paeth,
    adaptive,  // per row, the filter whose output has the smallest sum of absolute values
};

struct PngWriteOptions {
    PngFilter filter = PngFilter::up;
    int level = 4;            // libdeflate compression level, 0…12
    std::size_t threads = 1;  // threads that may share the compression; the bytes do not change
};

// Encodes `picture` as an 8-bit RGBA PNG; `extraChunks` (colour-space chunks) go before the
// image data. Throws ImageError(tooLarge) if memory runs out.
std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks = {},
                                    const PngWriteOptions& options = {});

}  // namespace glyphmill::image
