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

// The colour-space chunks of a PNG file that a copy of its pixels as 8-bit RGBA may carry, in
// file order: the first gAMA, the first cHRM and the first of sRGB or iCCP, each only when it
// comes before the palette and the image data, is whole (its checksum matches) and holds valid
// values. An iCCP is kept only when its profile inflates cleanly to at most 1 MiB and is an RGB
// profile whose header and tag table hold together; readers refuse or ignore any other.
std::vector<PngChunk> validColourChunks(std::span<const std::uint8_t> png);

// Walks every chunk of a PNG file, checking lengths, CRCs, the IHDR-first and IEND-last rules,
// without decoding pixels. Throws ImageError(notPng / corrupt) naming `file`.
void checkPngChunks(std::span<const std::uint8_t> png, const std::filesystem::path& file);

}  // namespace glyphmill::image
