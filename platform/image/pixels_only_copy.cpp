#include "pixels_only_copy.hpp"

#include <libdeflate.h>

#include <span>
#include <vector>

#include "png_chunks.hpp"
#include "png_fast_decode.hpp"
#include "png_format.hpp"
#include "png_reader.hpp"
#include "png_writer.hpp"
#include "shared_picture.hpp"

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

// The data of each IDAT chunk of the first run of them.
std::vector<std::span<const std::uint8_t>> imageDataRun(std::span<const std::uint8_t> png)
{
    std::vector<std::span<const std::uint8_t>> run;
    pngformat::walkChunks(png, false, [&](const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length) {
        if (pngformat::isType(type, "IDAT"))
            run.emplace_back(data, length);
        else if (!run.empty())
            return false;
        return true;
    });
    return run;
}

// The run's data in as few chunks as it fits: a reader then finds the whole stream in one
// piece and inflates it where it lies, with no copy to join it.
void putImageData(std::vector<std::uint8_t>& out, std::span<const std::span<const std::uint8_t>> run)
{
    std::size_t at = 0;
    while (at < run.size()) {
        std::size_t end = at;
        std::uint64_t length = 0;
        while (end < run.size() && (end == at || length + run[end].size() <= pngformat::kMaxChunkLength))
            length += run[end++].size();
        putBigEndian32(out, static_cast<std::uint32_t>(length));
        const std::size_t typeAt = out.size();
        out.insert(out.end(), {'I', 'D', 'A', 'T'});
        for (; at < end; ++at)
            out.insert(out.end(), run[at].begin(), run[at].end());
        putBigEndian32(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
    }
}

}  // namespace

std::vector<std::uint8_t> pixelsOnlyCopy(std::span<const std::uint8_t> png, const std::filesystem::path& file,
                                         const SharedPictureReader* proven)
{
    const PngHeader header = admitPng(png, file);
    const std::vector<PngChunk> colour = validColourChunks(png);

    // The fast reader takes only data it has inflated exactly, in one run of chunks whose
    // checksums hold, so such data is as clean as any we would write.
    if (header.colorType == 6 && header.bitDepth == 8 && !header.interlaced &&
        ((proven && proven->awaitProofOf(png)) || commonPngDecodes(png))) {
        const std::vector<std::span<const std::uint8_t>> run = imageDataRun(png);
        std::vector<std::uint8_t> out(png.begin(), png.begin() + kHeaderChunkEnd);
        std::size_t size = kHeaderChunkEnd + kChunkOverhead;
        for (const PngChunk& chunk : colour)
            size += kChunkOverhead + chunk.data.size();
        for (const auto& data : run)
            size += kChunkOverhead + data.size();
        out.reserve(size);
        for (const PngChunk& chunk : colour)
            putChunk(out, chunk.type.data(), chunk.data);
        putImageData(out, run);
        putChunk(out, "IEND", {});
        return out;
    }
    return encodePng(decodePng(png, file), colour);
}

}  // namespace glyphmill::image
