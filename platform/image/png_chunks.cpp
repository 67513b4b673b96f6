#include "png_chunks.hpp"

#include <libdeflate.h>

#include <cstring>
#include <string>

#include "image_error.hpp"

namespace glyphmill::image {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool isType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Calls visit(type, data, length) for each chunk whose header fits; returns where walking stopped
// and why, leaving judgement to the caller.
struct Walk {
    bool complete = false;  // reached the end of the bytes exactly after a chunk
    std::string fault;      // empty when nothing was wrong
};

template <typename Visit>
Walk walkChunks(std::span<const std::uint8_t> png, bool checkCrc, Visit visit)
{
    Walk walk;
    if (png.size() < sizeof kSignature || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0) {
        walk.fault = "no PNG signature";
        return walk;
    }
    std::size_t offset = sizeof kSignature;
    while (offset < png.size()) {
        if (png.size() - offset < 12) {
            walk.fault = "file ends inside a chunk header";
            return walk;
        }
        const std::uint8_t* chunk = png.data() + offset;
        const std::uint32_t length = bigEndian32(chunk);
        if (length > 0x7fffffffu || length > png.size() - offset - 12) {
            walk.fault = "a chunk runs past the end of the file";
            return walk;
        }
        if (checkCrc) {
            const std::uint32_t crc = libdeflate_crc32(0, chunk + 4, std::size_t{length} + 4);
            if (crc != bigEndian32(chunk + 8 + length)) {
                walk.fault = "chunk checksum mismatch";
                return walk;
            }
        }
        if (!visit(chunk + 4, chunk + 8, length))
            return walk;
        offset += std::size_t{length} + 12;
    }
    walk.complete = true;
    return walk;
}

}  // namespace

std::vector<PngChunk> readColourChunks(std::span<const std::uint8_t> png)
{
    std::vector<PngChunk> found;
    walkChunks(png, false, [&](const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length) {
        if (isType(type, "IDAT"))
            return false;
        if (isType(type, "cHRM") || isType(type, "gAMA") || isType(type, "iCCP") || isType(type, "sRGB")) {
            PngChunk chunk;
            std::memcpy(chunk.type.data(), type, 4);
            chunk.data.assign(data, data + length);
            found.push_back(std::move(chunk));
        }
        return true;
    });
    return found;
}

void checkPngChunks(std::span<const std::uint8_t> png, const std::filesystem::path& file)
{
    std::size_t index = 0;
    bool sawData = false;
    bool sawEnd = false;
    std::string fault;
    const Walk walk =
        walkChunks(png, true, [&](const std::uint8_t* type, const std::uint8_t*, std::uint32_t length) {
            if (index++ == 0 && !(isType(type, "IHDR") && length == 13)) {
                fault = "first chunk is not IHDR";
                return false;
            }
            if (isType(type, "IDAT"))
                sawData = true;
            if (isType(type, "IEND")) {
                sawEnd = true;
                return false;
            }
            return true;
        });
    if (!walk.fault.empty() && index == 0 && walk.fault == "no PNG signature")
        throw ImageError(ImageErrorCode::notPng, file);
    if (!walk.fault.empty())
        throw ImageError(ImageErrorCode::corrupt, file, walk.fault);
    if (!fault.empty())
        throw ImageError(ImageErrorCode::badHeader, file, fault);
    if (!sawEnd)
        throw ImageError(ImageErrorCode::corrupt, file, "no IEND chunk");
    if (!sawData)
        throw ImageError(ImageErrorCode::corrupt, file, "no image data");
}

}  // namespace glyphmill::image
