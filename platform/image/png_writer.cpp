#include "png_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image_error.hpp"
#include "png_format.hpp"
#include "worker_threads.hpp"

namespace glyphmill::image {
namespace {

using pngformat::kSignature;
using pngformat::paethPredictor;

constexpr std::size_t kBytesPerPixel = 4;
// A PNG chunk may hold at most 2^31 - 1 bytes; split the compressed stream well below that.
constexpr std::size_t kMaxIdatBytes = std::size_t{1} << 30;
// The stream is compressed in pieces of this many bytes, each on its own when threads are at
// hand. The pieces depend only on the data, so the file is the same however many threads made it.
constexpr std::size_t kSegmentBytes = std::size_t{128} << 10;
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;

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
    case PngFilter::none:
        std::memcpy(o, row, length);
        break;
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
    case PngFilter::adaptive:
        break;  // resolved by the caller
    }
}

std::uint64_t absoluteSum(const std::uint8_t* filtered, std::size_t length)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
    return sum;
}

std::vector<std::uint8_t> filterPicture(const Picture& picture, PngFilter filter)
{
    const std::size_t rowBytes = picture.rowBytes();
    std::vector<std::uint8_t> filtered((rowBytes + 1) * picture.height);
    const std::vector<std::uint8_t> zeros(rowBytes, 0);
    constexpr std::array kCandidates = {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average,
                                        PngFilter::paeth};
    std::vector<std::uint8_t> trial(filter == PngFilter::adaptive ? rowBytes + 1 : 0);

    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.rgba.data() + std::size_t{y} * rowBytes;
        const std::uint8_t* above = y == 0 ? zeros.data() : row - rowBytes;
        std::uint8_t* out = filtered.data() + std::size_t{y} * (rowBytes + 1);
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
    return filtered;
}

[[noreturn]] void compressorFailed(const char* what) { throw ImageError(ImageErrorCode::tooLarge, {}, what); }

// One piece of a deflate stream: every piece but the last ends on a byte boundary without
// closing the stream, and each may refer back into the 32 KiB before it, as one long run would.
std::vector<std::uint8_t> deflateSegment(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                                         int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        compressorFailed("cannot start the compressor");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, &deflateEnd);
    if (begin > 0) {
        const std::size_t window = std::min(begin, kWindowBytes);
        if (deflateSetDictionary(&stream, data.data() + begin - window, static_cast<uInt>(window)) != Z_OK)
            compressorFailed("cannot start the compressor");
    }
    const bool last = end == data.size();
    std::vector<std::uint8_t> out(deflateBound(&stream, end - begin) + 64);
    stream.next_in = const_cast<Bytef*>(data.data() + begin);
    stream.avail_in = static_cast<uInt>(end - begin);
    for (;;) {
        const std::size_t written = stream.total_out;
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(out.size() - written);
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (status == Z_STREAM_END || (!last && status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            compressorFailed("compression failed");
        out.resize(out.size() * 2);
    }
    out.resize(stream.total_out);
    return out;
}

// A zlib stream of `data`, its pieces compressed on up to `threads` threads.
std::vector<std::uint8_t> zlibStream(std::span<const std::uint8_t> data, int level, std::size_t threads)
{
    const std::size_t count = std::max<std::size_t>(1, (data.size() + kSegmentBytes - 1) / kSegmentBytes);
    std::vector<std::vector<std::uint8_t>> pieces(count);
    std::vector<uLong> checksums(count);
    forEachIndex(count, threads, [&](std::size_t i) {
        const std::size_t begin = i * kSegmentBytes;
        const std::size_t end = std::min(data.size(), begin + kSegmentBytes);
        pieces[i] = deflateSegment(data, begin, end, level);
        checksums[i] = adler32(adler32(0, nullptr, 0), data.data() + begin, static_cast<uInt>(end - begin));
    });

    std::size_t total = 6;
    for (const auto& piece : pieces)
        total += piece.size();
    std::vector<std::uint8_t> stream;
    stream.reserve(total);
    // A 32 KiB window, deflate, and the level band the decoder may be told of.
    const std::uint8_t method = 0x78;
    std::uint8_t flags = static_cast<std::uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6);
    flags = static_cast<std::uint8_t>(flags + 31 - (method * 256 + flags) % 31);
    stream.push_back(method);
    stream.push_back(flags);
    uLong checksum = checksums[0];
    for (std::size_t i = 0; i < count; ++i) {
        stream.insert(stream.end(), pieces[i].begin(), pieces[i].end());
        if (i > 0) {
            const std::size_t length = std::min(data.size(), (i + 1) * kSegmentBytes) - i * kSegmentBytes;
            checksum = adler32_combine(checksum, checksums[i], static_cast<z_off_t>(length));
        }
    }
    putBigEndian32(stream, static_cast<std::uint32_t>(checksum));
    return stream;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks,
                                    const PngWriteOptions& options)
{
    const std::vector<std::uint8_t> filtered = filterPicture(picture, options.filter);

    const std::vector<std::uint8_t> compressed = zlibStream(filtered, options.level, options.threads);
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
