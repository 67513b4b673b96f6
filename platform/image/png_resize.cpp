#include "png_resize.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "decoded_rows.hpp"
#include "png_reader.hpp"
#include "resample.hpp"

namespace glyphmill::image {
namespace {

// Output rows resized by one call: few enough that the threads follow close behind the decoder
// and share a small output evenly.
constexpr std::uint32_t kBandRows = 4;

}  // namespace

std::vector<std::uint8_t> decodeAndResizeToPng(std::vector<std::uint8_t> bytes, const std::filesystem::path& file,
                                               std::uint32_t width, std::uint32_t height,
                                               std::span<const PngChunk> extraChunks, const PngWriteOptions& options,
                                               threads::WorkerPool& pool)
{
    // Every refusal the decode makes before it builds anything comes before the resize's own room.
    const PngHeader header = admitPng(bytes, file);
    const AreaResize resize(header.width, header.height, width, height);
    const std::size_t rowBytes = std::size_t{width} * 4;
    // Written in full by the resize before it is read; unfilled, so that each thread takes the
    // first touch of its own rows.
    const std::unique_ptr<std::uint8_t[]> resized(new std::uint8_t[rowBytes * height]);

    DecodedRows decoded;
    const auto awaitSourceRows = [&decoded](std::uint32_t count) {
        const std::uint8_t* rows = decoded.waitFor(count);
        if (!rows)
            throw std::runtime_error("the source picture was not decoded");
        return rows;
    };
    const std::function<void(std::size_t)> resizeBand = [&](std::size_t band) {
        const auto first = static_cast<std::uint32_t>(band * kBandRows);
        const std::uint32_t end = std::min<std::uint32_t>(height, first + kBandRows);
        const std::uint8_t* source = awaitSourceRows(resize.sourceRowsFor(first + 1));
        resize.resizeRows(source, first, end, resized.get() + first * rowBytes, awaitSourceRows);
    };
    pool.start((std::size_t{height} + kBandRows - 1) / kBandRows, resizeBand);
    {
        Picture source;
        try {
            source = decodePng(std::move(bytes), file, decoded);
        } catch (...) {
            // The bands have been told the source is given up; the decode's failure is the one told.
            try {
                pool.finish();
            } catch (...) {
            }
            throw;
        }
        pool.finish();
    }

    PngPieces pieces(width, height, options);
    pool.forEachIndex(pieces.count(), [&](std::size_t i) {
        const std::uint8_t* rows = resized.get() + std::size_t{pieces.firstRow(i)} * rowBytes;
        pieces.make(i, i == 0 ? nullptr : rows - rowBytes, rows);
    });
    return pieces.png(extraChunks);
}

}  // namespace glyphmill::image
