#include "png_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image_error.hpp"
#include "platform/threads/worker_threads.hpp"
#include "png_format.hpp"

namespace glyphmill::image {
namespace {

using pngformat::kSignature;
using pngformat::paethPredictor;

constexpr std::size_t kBytesPerPixel = 4;
// A PNG chunk may hold at most 2^31 - 1 bytes; split the compressed stream well below that.
constexpr std::size_t kMaxIdatBytes = std::size_t{1} << 30;
// The stream is compressed in pieces of whole rows, at least this many bytes each, each on its
// own when threads are at hand. The pieces depend only on the picture's size, so the file is the
// same however many threads made it; each starts without the history before it, which costs
// about half a percent at this size.
constexpr std::size_t kSegmentBytes = std::size_t{128} << 10;

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t length)
{
    putBigEndian32(out, static_cast<std::uint32_t>(length));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length != 0)
        out.insert(out.end(), data, data + length);
    putBigEndian32(out, libdeflate_crc32(0, out.data() + typeAt, length + 4));
}

// Writes the filter byte and the filtered row to `out`; `above` is the previous raw row, or a
// row of zeros for the first one.
void filterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
               std::uint8_t* out)
{
    out[0] = static_cast<std::uint8_t>(filter);
    std::uint8_t* o = out + 1;
    switch (filter) {
    case PngFilter::none: std::memcpy(o, row, length); break;
    case PngFilter::sub:
        for (std::size_t i = 0; i < length; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - (i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0));
        break;
    case PngFilter::up:
        for (std::size_t i = 0; i < length; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        break;
    case PngFilter::average:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
            o[i] = static_cast<std::uint8_t>(row[i] - ((left + above[i]) >> 1));
        }
        break;
    case PngFilter::paeth:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
            const int upLeft = i >= kBytesPerPixel ? above[i - kBytesPerPixel] : 0;
            o[i] = static_cast<std::uint8_t>(row[i] - paethPredictor(left, above[i], upLeft));
        }
        break;
    case PngFilter::adaptive: break;  // resolved by the caller
    }
}

std::uint64_t absoluteSum(const std::uint8_t* filtered, std::size_t length)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
    return sum;
}

// Filters rows [first, end) of `picture` into their place in `filtered` ((1 + rowBytes) per row).
void filterRows(const Picture& picture, PngFilter filter, std::uint32_t first, std::uint32_t end,
                std::uint8_t* filtered)
{
    const std::size_t rowBytes = picture.rowBytes();
    const std::vector<std::uint8_t> zeros(first == 0 ? rowBytes : 0, 0);
    constexpr std::array kCandidates = {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average,
                                        PngFilter::paeth};
    std::vector<std::uint8_t> trial(filter == PngFilter::adaptive ? rowBytes + 1 : 0);

    for (std::uint32_t y = first; y < end; ++y) {
        const std::uint8_t* row = picture.rgba.data() + std::size_t{y} * rowBytes;
        const std::uint8_t* above = y == 0 ? zeros.data() : row - rowBytes;
        std::uint8_t* out = filtered + std::size_t{y} * (rowBytes + 1);
        if (filter != PngFilter::adaptive) {
            filterRow(filter, row, above, rowBytes, out);
            continue;
        }
        std::uint64_t best = UINT64_MAX;
        for (const PngFilter candidate : kCandidates) {
            filterRow(candidate, row, above, rowBytes, trial.data());
            const std::uint64_t sum = absoluteSum(trial.data() + 1, rowBytes);
            if (sum < best) {
                best = sum;
                std::memcpy(out, trial.data(), rowBytes + 1);
            }
        }
    }
}

[[noreturn]] void compressorFailed(const char* what)
{
    throw ImageError(ImageErrorCode::tooLarge, {}, what);
}

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

Compressor compressor(int level)
{
    Compressor made(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!made)
        compressorFailed("cannot start the compressor");
    return made;
}

constexpr uInt kSinkBytes = 64 << 10;

// Where a raw deflate stream's last block header sits and where that block ends, in bits from
// the start, found by walking its blocks with zlib, the one reader that stops at each of them.
struct LastBlock {
    std::size_t headerBit;
    std::size_t endBit;
};

LastBlock lastBlockOf(std::span<const std::uint8_t> deflated)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        compressorFailed("cannot start the compressor");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, &inflateEnd);
    // zlib keeps the window it needs itself, so the output only passes through a small sink.
    const std::unique_ptr<std::uint8_t[]> sink(new std::uint8_t[kSinkBytes]);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    const auto bitsRead = [&] {
        return std::size_t{stream.total_in} * 8 - (static_cast<unsigned>(stream.data_type) & 7);
    };
    std::size_t header = 0;  // the block being read began here
    for (;;) {
        if (stream.avail_out == 0) {
            stream.next_out = sink.get();
            stream.avail_out = kSinkBytes;
        }
        const int status = inflate(&stream, Z_BLOCK);
        if (status != Z_OK)
            compressorFailed("compression failed");
        if (stream.data_type & 128) {
            // At a block's end: the last one's ends the walk, before zlib skips to the byte;
            // after any other, the next header follows.
            if (stream.data_type & 64)
                return {header, bitsRead()};
            header = bitsRead();
        }
    }
}

// Compresses data[begin, end) on its own. Every piece but the last is left open: its last
// block is marked as not the last, and an empty stored block brings it to a byte boundary, so
// the next piece follows as the stream's next block.
std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                                       int level)
{
    const Compressor deflater = compressor(level);
    const std::size_t length = end - begin;
    const std::size_t bound = libdeflate_deflate_compress_bound(deflater.get(), length);
    const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[bound]);
    const std::size_t size =
        libdeflate_deflate_compress(deflater.get(), data.data() + begin, length, room.get(), bound);
    if (size == 0)
        compressorFailed("compression failed");
    std::vector<std::uint8_t> out(room.get(), room.get() + size);
    if (end == data.size())
        return out;

    const LastBlock last = lastBlockOf(out);
    out[last.headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (last.headerBit % 8)));
    if (last.endBit % 8 != 0)
        out[last.endBit / 8] &= static_cast<std::uint8_t>((1u << (last.endBit % 8)) - 1);
    // Three zero bits open a stored block, not the last; zeros pad it to the byte; then its
    // length 0 and that length's complement.
    out.resize((last.endBit + 3 + 7) / 8, 0);
    out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    return out;
}

// The image data: the rows filtered and compressed as one zlib stream, in pieces of whole rows
// made on up to `threads` threads, each filtering its own rows first.
std::vector<std::uint8_t> imageData(const Picture& picture, const PngWriteOptions& options)
{
    const std::size_t rowBytes = picture.rowBytes() + 1;
    // Every byte is written by the filters before it is read, so the room starts unfilled.
    const std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[rowBytes * picture.height]);
    const std::span<const std::uint8_t> data(filtered.get(), rowBytes * picture.height);
    // Pieces of equal rows, so that a picture of 2^k rows does not leave a sliver.
    const std::size_t count = std::clamp<std::size_t>(data.size() / kSegmentBytes, 1, picture.height);
    const auto boundary = [&](std::size_t i) {
        return static_cast<std::uint32_t>(std::uint64_t{picture.height} * i / count);
    };
    std::vector<std::vector<std::uint8_t>> pieces(count);
    std::vector<uLong> checksums(count);
    glyphmill::threads::forEachIndex(count, options.threads, [&](std::size_t i) {
        filterRows(picture, options.filter, boundary(i), boundary(i + 1), filtered.get());
        const std::size_t begin = boundary(i) * rowBytes;
        const std::size_t end = boundary(i + 1) * rowBytes;
        pieces[i] = deflatePiece(data, begin, end, options.level);
        checksums[i] = libdeflate_adler32(1, data.data() + begin, end - begin);
    });

    std::size_t total = 6;
    for (const auto& piece : pieces)
        total += piece.size();
    std::vector<std::uint8_t> stream;
    stream.reserve(total);
    // A 32 KiB window, deflate, and the level band a decoder may be told of.
    const int level = options.level;
    const std::uint8_t method = 0x78;
    std::uint8_t flags = static_cast<std::uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3) << 6);
    flags = static_cast<std::uint8_t>(flags + 31 - (method * 256 + flags) % 31);
    stream.push_back(method);
    stream.push_back(flags);
    uLong checksum = checksums[0];
    for (std::size_t i = 0; i < count; ++i) {
        stream.insert(stream.end(), pieces[i].begin(), pieces[i].end());
        if (i > 0)
            checksum = adler32_combine(checksum, checksums[i],
                                       static_cast<z_off_t>((boundary(i + 1) - boundary(i)) * rowBytes));
    }
    putBigEndian32(stream, static_cast<std::uint32_t>(checksum));
    return stream;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks,
                                    const PngWriteOptions& options)
{
    const std::vector<std::uint8_t> compressed = imageData(picture, options);
    const std::size_t compressedSize = compressed.size();

    std::vector<std::uint8_t> png(std::begin(kSignature), std::end(kSignature));
    std::size_t extraBytes = 0;
    for (const PngChunk& chunk : extraChunks)
        extraBytes += chunk.data.size() + 12;
    png.reserve(kSignature.size() + 25 + extraBytes + compressedSize + 12 * (1 + compressedSize / kMaxIdatBytes) +
                12);

    std::vector<std::uint8_t> header;
    putBigEndian32(header, picture.width);
    putBigEndian32(header, picture.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit, RGBA, deflate, standard filters, progressive
    putChunk(png, "IHDR", header.data(), header.size());
    for (const PngChunk& chunk : extraChunks)
        putChunk(png, chunk.type.data(), chunk.data.data(), chunk.data.size());
    for (std::size_t at = 0; at < compressedSize; at += kMaxIdatBytes)
        putChunk(png, "IDAT", compressed.data() + at, std::min(kMaxIdatBytes, compressedSize - at));
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace glyphmill::image
