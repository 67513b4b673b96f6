#pragma once

// Byte-level pieces of the PNG file format shared by the reader, the fast decoder, the chunk
// checks and the writer, and by the icon container code that carries PNG elements.

#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/image/big_endian.hpp"

namespace glyphmill::image::pngformat {

inline constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Length, type and CRC around every chunk's data.
inline constexpr std::size_t kChunkOverhead = 12;
// The most chunks a file may have, and the most empty image data chunks among them: far more
// than any writer makes (a 1 GiB picture in 8 KiB chunks is 131072), far fewer than it takes
// to keep a reader busy for seconds with chunks that carry nothing.
inline constexpr std::size_t kMaxChunks = std::size_t{1} << 18;
inline constexpr std::size_t kMaxEmptyDataChunks = 16;
// A chunk's length field may not exceed 2^31 - 1.
inline constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;

inline bool startsWithSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kSignature.size() && std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

inline bool isType(const std::uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Chunk types are four ASCII letters; libpng refuses a file with any other type.
inline bool isValidChunkType(const std::uint8_t* type)
{
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Samples in one pixel of a colour type: grey and palette 1, grey with alpha 2, RGB 3, RGBA 4.
inline int samplesPerPixel(int colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// libpng passes over unknown ancillary chunks that come before IHDR and refuses any other chunk
// there, so these are the only chunks a reader may step over to find the header.
inline bool isPassedOverBeforeHeader(const std::uint8_t* type)
{
    static constexpr const char* kKnownAncillary[] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP",
                                                      "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL",
                                                      "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
    if (!isValidChunkType(type) || !(type[0] & 0x20))
        return false;
    for (const char* known : kKnownAncillary)
        if (isType(type, known))
            return false;
    return true;
}

// Where the chunk after the signature and any chunks passed over before the header starts: the
// header's own place in a readable file. Stops at a chunk that runs past the bytes given.
inline std::size_t headerChunkOffset(std::span<const std::uint8_t> bytes)
{
    std::size_t offset = kSignature.size();
    while (bytes.size() >= offset + 8 && isPassedOverBeforeHeader(bytes.data() + offset + 4)) {
        const std::uint32_t length = bigEndian32(bytes.data() + offset);
        if (length > kMaxChunkLength || length > bytes.size() - offset - 8 || bytes.size() - offset - 8 - length < 4)
            break;
        offset += std::size_t{length} + kChunkOverhead;
    }
    return offset;
}

// The neighbour (left, up or up-left) nearest to left + up - upLeft, ties in that order.
inline std::uint8_t paethPredictor(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// How a walk over the chunks ended, leaving judgement to the caller.
struct Walk {
    bool complete = false;  // reached the end of the bytes exactly after a chunk
    std::string fault;      // empty when nothing was wrong
};

inline constexpr const char* kNoSignature = "no PNG signature";

// Calls visit(type, data, length) for each chunk whose header and data fit (and whose CRC
// matches, if asked), in file order, until visit returns false or a fault is found.
template <typename Visit>
Walk walkChunks(std::span<const std::uint8_t> bytes, bool checkCrc, Visit visit)
{
    Walk walk;
    if (!startsWithSignature(bytes)) {
        walk.fault = kNoSignature;
        return walk;
    }
    std::size_t offset = kSignature.size();
    while (offset < bytes.size()) {
        if (bytes.size() - offset < kChunkOverhead) {
            walk.fault = "file ends inside a chunk header";
            return walk;
        }
        const std::uint8_t* chunk = bytes.data() + offset;
        const std::uint32_t length = bigEndian32(chunk);
        if (length > kMaxChunkLength || length > bytes.size() - offset - kChunkOverhead) {
            walk.fault = "a chunk runs past the end of the file";
            return walk;
        }
        if (checkCrc && libdeflate_crc32(0, chunk + 4, std::size_t{length} + 4) != bigEndian32(chunk + 8 + length)) {
            walk.fault = "chunk checksum mismatch";
            return walk;
        }
        if (!visit(chunk + 4, chunk + 8, length))
            return walk;
        offset += std::size_t{length} + kChunkOverhead;
    }
    walk.complete = true;
    return walk;
}

}  // namespace glyphmill::image::pngformat
