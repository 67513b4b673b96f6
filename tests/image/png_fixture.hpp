#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glyphmill::testing {

// A PNG layout to generate: any colour type and bit depth the format allows.
struct PngLayout {
    int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    bool transparencyChunk = false;  // tRNS (grey, RGB and palette only)

    std::string name() const;
};

// Writes, through libpng, a width × height picture of `layout` filled with a varied,
// deterministic pattern; 16-bit samples repeat their high byte in the low byte, so scaling to
// 8 bits is exact whichever rounding a reader uses.
std::vector<std::uint8_t> makePng(const PngLayout& layout, std::uint32_t width, std::uint32_t height);

// Every layout the format allows, interlaced and not, with and without tRNS where it applies.
std::vector<PngLayout> allPngLayouts();

}  // namespace glyphmill::testing
