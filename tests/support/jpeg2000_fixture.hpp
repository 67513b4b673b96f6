#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::testing {

// How a picture is written as JPEG 2000 by OpenJPEG.
struct Jpeg2000Layout {
    bool boxed = true;     // a JP2 file; otherwise a bare codestream
    bool lossless = true;  // reversible wavelet; otherwise irreversible at `ratio`:1
    float ratio = 12;
    int channels = 4;            // 1 grey (from red), 2 grey + alpha, 3 RGB, 4 RGBA, more: RGB + zeros
    int precision = 8;           // bits per sample; 8-bit values are scaled up exactly
    bool premultiplied = false;  // alpha channel marked premultiplied, colours multiplied by it
    bool ycc = false;            // colours stored as full-range sYCC (JP2 only), never lossless
};

// Encodes `picture` (8-bit RGBA) with OpenJPEG. Throws std::runtime_error if OpenJPEG refuses.
std::vector<std::uint8_t> encodeJpeg2000(const image::Picture& picture, const Jpeg2000Layout& layout = {});

}  // namespace glyphmill::testing
