#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "picture.hpp"

namespace glyphmill::image {

// What the IHDR chunk says, read without touching the pixel data.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
};

// Reads only the first 33 bytes of the file. Throws ImageError.
PngHeader readPngHeader(const std::filesystem::path& file);
PngHeader readPngHeader(std::span<const std::uint8_t> bytes);
// The same from bytes already read, with `file` named in messages.
PngHeader readPngHeader(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

// Decodes any valid PNG (every colour type and bit depth, interlaced or not, tRNS) to 8-bit RGBA.
// Throws ImageError; `file` only names the source in messages when decoding from memory.
Picture decodePng(const std::filesystem::path& file);
Picture decodePng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file = {});

}  // namespace glyphmill::image
