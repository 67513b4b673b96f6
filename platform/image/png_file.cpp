#include "png_file.hpp"

#include <algorithm>
#include <string>

#include "file_bytes.hpp"
#include "image_error.hpp"
#include "png_format.hpp"
#include "png_reader.hpp"

namespace glyphmill::image {
namespace {

constexpr std::size_t kHeaderBytes = 8 + 12 + 13;  // signature and the whole IHDR chunk
constexpr std::uint64_t kAllowanceForOtherChunks = std::uint64_t{64} << 20;

// The rows of the picture as they are compressed, filter bytes included, counted generously for
// an interlaced picture (whose passes add a filter byte to every row of each).
std::uint64_t inflatedBytes(const PngHeader& header)
{
    const std::uint64_t bits =
        std::uint64_t{header.width} *
        static_cast<std::uint64_t>(pngformat::samplesPerPixel(header.colorType) * header.bitDepth);
    const std::uint64_t rows = std::uint64_t{header.height} * (header.interlaced ? 2 : 1);
    return ((bits + 7) / 8 + 1) * rows;
}

}  // namespace

std::vector<std::uint8_t> readThroughHeader(InputFile& input)
{
    constexpr std::size_t kChunkStart = 8;  // length and type
    std::vector<std::uint8_t> bytes;
    input.readInto(bytes, pngformat::kSignature.size() + kChunkStart);
    std::size_t at = pngformat::kSignature.size();
    if (pngformat::startsWithSignature(bytes)) {
        while (bytes.size() == at + kChunkStart && pngformat::isPassedOverBeforeHeader(bytes.data() + at + 4)) {
            const std::uint64_t next = std::uint64_t{at} + pngformat::kChunkOverhead + bigEndian32(bytes.data() + at);
            if (next + kChunkStart > kAllowanceForOtherChunks)
                break;
            input.readInto(bytes, static_cast<std::size_t>(next + kChunkStart) - bytes.size());
            at = static_cast<std::size_t>(next);
        }
    }
    if (bytes.size() < at + kHeaderBytes - pngformat::kSignature.size())
        input.readInto(bytes, at + kHeaderBytes - pngformat::kSignature.size() - bytes.size());
    return bytes;
}

std::vector<std::uint8_t> readPngFile(const std::filesystem::path& file)
{
    InputFile input(file);
    std::vector<std::uint8_t> bytes = readThroughHeader(input);
    const PngHeader header = readPngHeader(bytes, file);
    const std::uint64_t budget = 2 * inflatedBytes(header) + kAllowanceForOtherChunks;
    // Room for an ordinary file at once, rather than a step per chunk. A file that claims more
    // than its picture could hold compressed, or a great deal, grows as it is really read.
    bytes.reserve(static_cast<std::size_t>(
        std::min({std::uint64_t{input.sizeAtOpening()}, inflatedBytes(header), kAllowanceForOtherChunks})));

    // where the next chunk starts: after the header chunk
    std::size_t next = pngformat::headerChunkOffset(bytes) + kHeaderBytes - pngformat::kSignature.size();
    // Each chunk costs a read, so a file of millions of chunks that carry nothing is refused as
    // soon as it passes what the decoder allows, rather than read to its end.
    std::size_t chunks = 1;
    std::size_t emptyData = 0;
    while (true) {
        if (bytes.size() < next + 8)
            input.readInto(bytes, next + 8 - bytes.size());
        if (bytes.size() < next + 8)
            return bytes;  // ends inside a chunk header
        const std::uint32_t length = bigEndian32(bytes.data() + next);
        if (length > pngformat::kMaxChunkLength)
            return bytes;
        const bool emptyDataChunk = length == 0 && pngformat::isType(bytes.data() + next + 4, "IDAT");
        if (++chunks > pngformat::kMaxChunks || (emptyDataChunk && ++emptyData > pngformat::kMaxEmptyDataChunks))
            throw ImageError(ImageErrorCode::corrupt, file, "too many chunks, or too many empty image data chunks");
        const std::uint64_t end = std::uint64_t{next} + pngformat::kChunkOverhead + length;
        if (end > budget)
            throw ImageError(ImageErrorCode::tooLarge, file,
                             "its chunks pass the " + std::to_string(budget >> 20) + " MiB a " +
                                 std::to_string(header.width) + "x" + std::to_string(header.height) +
                                 " picture can need");
        // The next chunk's length and type come with this one's data, in the same read.
        const bool last = pngformat::isType(bytes.data() + next + 4, "IEND");
        input.readInto(bytes, static_cast<std::size_t>(end) + (last ? 0 : 8) - bytes.size());
        if (bytes.size() < end || last)
            return bytes;
        next = static_cast<std::size_t>(end);
    }
}

}  // namespace glyphmill::image
