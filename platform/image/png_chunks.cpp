#include "png_chunks.hpp"

#include <cstring>
#include <string>

#include "image_error.hpp"
#include "png_format.hpp"

namespace glyphmill::image {
using pngformat::isType;
using pngformat::Walk;
using pngformat::walkChunks;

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
    if (!walk.fault.empty() && index == 0 && walk.fault == pngformat::kNoSignature)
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
