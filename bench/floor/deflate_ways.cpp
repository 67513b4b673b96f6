#include "deflate_ways.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/image/png_writer.hpp"

namespace glyphmill::bench {
namespace {

// The writer's pieces: at least this many bytes of filtered rows each, as many of equal rows as
// fit, so that the other ways are given the same work to share.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
constexpr int kLevel = 4;

template <typename Step>
double timed(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rows [first, end) with the writer's default filter (each byte less the one above it; the first
// row less zeros), each behind its filter byte.
void filterUp(const image::Picture& picture, std::uint32_t first, std::uint32_t end, std::uint8_t* out)
{
    const std::size_t rowBytes = picture.rowBytes();
    for (std::uint32_t y = first; y < end; ++y) {
        const std::uint8_t* row = picture.rgba.data() + std::size_t{y} * rowBytes;
        *out++ = 2;
        for (std::size_t i = 0; i < rowBytes; ++i)
            *out++ = static_cast<std::uint8_t>(row[i] - (y == 0 ? 0 : row[i - rowBytes]));
    }
}

struct Layout {
    std::size_t count;
    std::uint32_t height;
    std::uint32_t firstRow(std::size_t piece) const
    {
        return static_cast<std::uint32_t>(std::uint64_t{height} * piece / count);
    }
};

Layout piecesOf(const image::Picture& picture)
{
    const std::size_t bytes = (picture.rowBytes() + 1) * picture.height;
    return {std::max<std::size_t>(1, std::min<std::size_t>(bytes / kPieceBytes, picture.height)), picture.height};
}

// Raw deflate pieces from zlib, every one but the last ended by a sync flush (an empty stored
// block that brings it to a byte), so they join as they are; the zlib header, the pieces and
// the combined checksum make the stream.
std::vector<std::uint8_t> syncFlushed(const image::Picture& picture, threads::WorkerPool& pool)
{
    const Layout layout = piecesOf(picture);
    std::vector<std::vector<std::uint8_t>> pieces(layout.count);
    std::vector<uLong> checksums(layout.count);
    std::vector<std::size_t> lengths(layout.count);
    pool.forEachIndex(layout.count, [&](std::size_t i) {
        const std::uint32_t first = layout.firstRow(i);
        const std::uint32_t end = layout.firstRow(i + 1);
        const std::size_t length = (end - first) * (picture.rowBytes() + 1);
        std::vector<std::uint8_t> filtered(length);
        filterUp(picture, first, end, filtered.data());
        z_stream stream{};
        if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        pieces[i].resize(deflateBound(&stream, length) + 16);
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = pieces[i].data();
        stream.avail_out = static_cast<uInt>(pieces[i].size());
        const int flush = i + 1 == layout.count ? Z_FINISH : Z_SYNC_FLUSH;
        const int result = deflate(&stream, flush);
        if (result != (flush == Z_FINISH ? Z_STREAM_END : Z_OK))
            throw std::runtime_error("deflate");
        pieces[i].resize(stream.total_out);
        deflateEnd(&stream);
        checksums[i] = adler32(1, filtered.data(), static_cast<uInt>(length));
        lengths[i] = length;
    });
    std::vector<std::uint8_t> out = {0x78, 0x5e};
    uLong checksum = checksums[0];
    for (std::size_t i = 0; i < layout.count; ++i) {
        out.insert(out.end(), pieces[i].begin(), pieces[i].end());
        if (i > 0)
            checksum = adler32_combine(checksum, checksums[i], static_cast<z_off_t>(lengths[i]));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(checksum >> shift));
    return out;
}

// The whole entry filtered and compressed in one libdeflate call, on the calling thread.
std::vector<std::uint8_t> whole(const image::Picture& picture)
{
    const std::size_t length = (picture.rowBytes() + 1) * picture.height;
    std::vector<std::uint8_t> filtered(length);
    filterUp(picture, 0, picture.height, filtered.data());
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(kLevel), &libdeflate_free_compressor);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), length));
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), filtered.data(), length, out.data(), out.size());
    if (size == 0)
        throw std::runtime_error("libdeflate_zlib_compress");
    out.resize(size);
    return out;
}

// The writer's own way: the image data of the PNG it makes, which is one IDAT chunk at this size.
std::vector<std::uint8_t> walked(const image::Picture& picture, threads::WorkerPool& pool, std::size_t threads)
{
    image::PngWriteOptions options;
    options.threads = threads;
    image::PngPieces pieces(picture.width, picture.height, options);
    pool.forEachIndex(pieces.count(), [&](std::size_t i) {
        const std::uint8_t* rows = picture.rgba.data() + std::size_t{pieces.firstRow(i)} * picture.rowBytes();
        pieces.make(i, i == 0 ? nullptr : rows - picture.rowBytes(), rows);
    });
    const std::vector<std::uint8_t> png = pieces.png({});
    // after the signature, IHDR, and the IDAT's length and type; before its checksum and IEND
    return {png.begin() + 8 + 25 + 8, png.end() - 4 - 12};
}

// Each way's stream must be the filtered rows, or its time says nothing.
void checkInflatesToTheRows(const std::vector<std::uint8_t>& stream, const image::Picture& picture)
{
    const std::size_t length = (picture.rowBytes() + 1) * picture.height;
    std::vector<std::uint8_t> expected(length);
    filterUp(picture, 0, picture.height, expected.data());
    std::vector<std::uint8_t> inflated(length);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), inflated.data(), length,
                                   &produced) != LIBDEFLATE_SUCCESS ||
        produced != length || inflated != expected)
        throw std::runtime_error("a way of compressing made a stream that is not the rows");
}

}  // namespace

DeflateWays timeDeflateWays(const image::Picture& entry, threads::WorkerPool& pool, std::size_t threads)
{
    DeflateWays ways;
    std::vector<std::uint8_t> a, b, c;
    ways.walkedMs = timed([&] { a = walked(entry, pool, threads); });
    ways.syncFlushedMs = timed([&] { b = syncFlushed(entry, pool); });
    ways.wholeMs = timed([&] { c = whole(entry); });
    for (const auto* stream : {&a, &b, &c})
        checkInflatesToTheRows(*stream, entry);
    ways.walkedBytes = a.size();
    ways.syncFlushedBytes = b.size();
    ways.wholeBytes = c.size();
    return ways;
}

}  // namespace glyphmill::bench
