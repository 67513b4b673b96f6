#pragma once

#include <cstdint>
#include <filesystem>

namespace glyphmill::testing {

struct PngLayout {
    std::uint32_t width = 1024;
    std::uint32_t height = 1024;
    int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk, for colour types 0, 2 and 3
};

// Writes a valid PNG with a fixed pattern of pixels. For RGBA at 8 bits the pixel at (x, y) is
// (x, y, x ^ y, 255), each taken modulo 256.
void writePng(const std::filesystem::path& file, const PngLayout& layout = {});

// The 33-byte start of a PNG (signature and a header chunk with a correct checksum) claiming the
// given size, and nothing after it.
void writePngHeaderOnly(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height);

}  // namespace glyphmill::testing
