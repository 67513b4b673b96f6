#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace glyphmill::image {

// One chunk of a PNG file: its four-letter type and its data (no length, no CRC).
struct PngChunk {
    std::array<char, 4> type{};
    std::vector<std::uint8_t> data;
    bool operator==(const PngChunk&) const = default;
};

// The colour-space chunks (cHRM, gAMA, iCCP, sRGB) of a PNG file, in file order, so that a
// resized copy describes its colours the same way. Stops at the first IDAT; a file too damaged
// to walk yields what was found before the damage (decoding reports the damage itself).
std::vector<PngChunk> readColourChunks(std::span<const std::uint8_t> png);

// Walks every chunk of a PNG file, checking lengths, CRCs, the IHDR-first and IEND-last rules,
// without decoding pixels. Throws ImageError(notPng / corrupt) naming `file`.
void checkPngChunks(std::span<const std::uint8_t> png, const std::filesystem::path& file);

}  // namespace glyphmill::image
