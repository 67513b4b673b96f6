#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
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

void PrintTo(const PngLayout& layout, std::ostream* out);

// Writes, through libpng, a width × height picture of `layout` filled with a varied,
// deterministic pattern; 16-bit samples repeat their high byte in the low byte, so scaling to
// 8 bits is exact whichever rounding a reader uses.
std::vector<std::uint8_t> makePng(const PngLayout& layout, std::uint32_t width, std::uint32_t height);

// An 8-bit RGBA PNG of the given pixels (width × height × 4 bytes, row by row).
std::vector<std::uint8_t> makeRgbaPng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// makePng written to `file`; returns `file`.
std::filesystem::path writePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                               const PngLayout& layout = {});

// An 8-bit RGBA PNG of one colour written to `file`; returns `file`.
std::filesystem::path writeSolidPng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                                    std::array<std::uint8_t, 4> rgba);

// The 33-byte start of a PNG (signature and a header chunk with a correct checksum) claiming the
// given size, and nothing after it.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height);

// `png` with bytes inside its first image data chunk changed and the chunk's checksum made to
// match, so that only decoding the pixels shows the damage.
std::vector<std::uint8_t> withDamagedImageData(std::vector<std::uint8_t> png);

// One chunk of a PNG file as a test takes files apart and puts them together: any four bytes
// as its type, and its data.
struct RawChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks of `png` in file order, as far as their lengths hold; the signature is not checked.
std::vector<RawChunk> splitPngChunks(std::span<const std::uint8_t> png);

// The signature, then `chunks`, each with its length and a checksum that matches.
std::vector<std::uint8_t> joinPngChunks(const std::vector<RawChunk>& chunks);

// Every layout the format allows, interlaced and not, with and without tRNS where it applies.
std::vector<PngLayout> allPngLayouts();

}  // namespace glyphmill::testing
