#include "pixels_only_copy.hpp"

#include <libdeflate.h>

#include "png_chunks.hpp"
#include "png_fast_decode.hpp"
#include "png_format.hpp"
#include "png_reader.hpp"
#include "png_writer.hpp"

namespace glyphmill::image {
namespace {

using pngformat::kChunkOverhead;
using pngformat::kSignature;

constexpr std::size_t kHeaderChunkEnd = 8 + kChunkOverhead + 13;

void putChunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data)
{
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, libdeflate_crc32(0, out.data() + typeAt, data.size() + 4));
}

// The bytes from the first IDAT chunk to the end of the last one of its run.
std::span<const std::uint8_t> imageDataRun(std::span<const std::uint8_t> png)
{
    std::size_t start = 0, end = 0, offset = kSignature.size();
    pngformat::walkChunks(png, false, [&](const std::uint8_t* type, const std::uint8_t*, std::uint32_t length) {
        const std::size_t chunkEnd = offset + kChunkOverhead + length;
        if (pngformat::isType(type, "IDAT")) {
            if (end == 0)
                start = offset;
            end = chunkEnd;
        } else if (end != 0) {
            return false;
        }
        offset = chunkEnd;
        return true;
    });
    return png.subspan(start, end - start);
}

}  // namespace

std::vector<std::uint8_t> pixelsOnlyCopy(std::span<const std::uint8_t> png, const std::filesystem::path& file)
{
    const PngHeader header = readPngHeader(png, file);
    checkDecodableSize(header, png.size(), file);
    const std::vector<PngChunk> colour = validColourChunks(png);

    // The fast reader takes only data it has inflated exactly, in one run of chunks whose
    // checksums hold, so such data is as clean as any we would write.
    if (header.colorType == 6 && header.bitDepth == 8 && !header.interlaced && commonPngDecodes(png)) {
        const std::span<const std::uint8_t> data = imageDataRun(png);
        std::vector<std::uint8_t> out(png.begin(), png.begin() + kHeaderChunkEnd);
        std::size_t colourBytes = 0;
        for (const PngChunk& chunk : colour)
            colourBytes += kChunkOverhead + chunk.data.size();
        out.reserve(kHeaderChunkEnd + colourBytes + data.size() + kChunkOverhead);
        for (const PngChunk& chunk : colour)
            putChunk(out, chunk.type.data(), chunk.data);
        out.insert(out.end(), data.begin(), data.end());
        putChunk(out, "IEND", {});
        return out;
    }
    return encodePng(decodePng(png, file), colour);
}

}  // namespace glyphmill::image
