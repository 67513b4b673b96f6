#include "png_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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
// about one percent at this size. A 512 picture makes sixteen, enough to keep six threads busy
// to the end.
constexpr std::size_t kSegmentBytes = std::size_t{64} << 10;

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

// Filters `count` rows at `rows` (`rowBytes` each, one after another) into `filtered`
// ((1 + rowBytes) per row); `above` is the row before the first, or a row of zeros.
void filterRows(PngFilter filter, const std::uint8_t* rows, const std::uint8_t* above, std::size_t count,
                std::size_t rowBytes, std::uint8_t* filtered)
{
    constexpr std::array kCandidates = {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average,
                                        PngFilter::paeth};
    std::vector<std::uint8_t> trial(filter == PngFilter::adaptive ? rowBytes + 1 : 0);

    for (std::size_t y = 0; y < count; ++y) {
        const std::uint8_t* row = rows + y * rowBytes;
        std::uint8_t* out = filtered + y * (rowBytes + 1);
        if (filter != PngFilter::adaptive) {
            filterRow(filter, row, above, rowBytes, out);
            above = row;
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
        above = row;
    }
}

[[noreturn]] void compressorFailed(const char* what)
{
    throw ImageError(ImageErrorCode::tooLarge, {}, what);
}

// A raw deflate stream of zlib's, made once per thread and reset for each piece.
class Compressor {
public:
    explicit Compressor(int level)
    {
        if (level < 0 || level > 9 || deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            compressorFailed("cannot start the compressor");
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() { deflateEnd(&stream_); }

    std::size_t bound(std::size_t length) { return deflateBound(&stream_, static_cast<uLong>(length)) + 16; }

    // Compresses `length` bytes at `data` on their own into `room` (bound(length) bytes). Every
    // piece but the last ends with a sync flush: its blocks end with an empty stored block that
    // brings it to a byte boundary, none marked the last, so the next piece follows as the
    // stream's next block.
    std::vector<std::uint8_t> piece(const std::uint8_t* data, std::size_t length, bool last, std::uint8_t* room,
                                    std::size_t bound)
    {
        if (deflateReset(&stream_) != Z_OK)
            compressorFailed("compression failed");
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(length);
        stream_.next_out = room;
        stream_.avail_out = static_cast<uInt>(bound);
        if (deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH) != (last ? Z_STREAM_END : Z_OK) ||
            stream_.avail_in != 0)
            compressorFailed("compression failed");
        return {room, room + (bound - stream_.avail_out)};
    }

private:
    z_stream stream_{};
};

}  // namespace

// What one thread needs to compress pieces, made once per thread at work and handed on between
// pieces: a compressor and room for the filtered rows and their compressed form.
struct PngPieces::Scratch {
    std::unique_ptr<Compressor> deflater;
    std::unique_ptr<std::uint8_t[]> filtered;
    std::unique_ptr<std::uint8_t[]> room;
    std::size_t bound;
};

PngPieces::PngPieces(std::uint32_t width, std::uint32_t height, const PngWriteOptions& options)
    : width_(width), height_(height), options_(options)
{
    const std::size_t dataBytes = (std::size_t{width} * kBytesPerPixel + 1) * height;
    // Pieces of equal rows, so that a picture of 2^k rows does not leave a sliver.
    count_ = std::clamp<std::size_t>(dataBytes / kSegmentBytes, 1, height);
    pieces_.resize(count_);
    checksums_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i)
        mostRows_ = std::max<std::size_t>(mostRows_, firstRow(i + 1) - firstRow(i));
}

PngPieces::~PngPieces() = default;

std::uint32_t PngPieces::firstRow(std::size_t piece) const
{
    return static_cast<std::uint32_t>(std::uint64_t{height_} * piece / count_);
}

std::unique_ptr<PngPieces::Scratch> PngPieces::takeScratch()
{
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return mostCompressing_ == 0 || compressing_ < mostCompressing_; });
        ++compressing_;
        if (!idle_.empty()) {
            std::unique_ptr<Scratch> scratch = std::move(idle_.back());
            idle_.pop_back();
            return scratch;
        }
    }
    try {
        // Every byte is written by the filters or the compressor before it is read, so the room
        // starts unfilled.
        const std::size_t mostBytes = mostRows_ * (std::size_t{width_} * kBytesPerPixel + 1);
        auto deflater = std::make_unique<Compressor>(options_.level);
        const std::size_t bound = deflater->bound(mostBytes);
        return std::make_unique<Scratch>(Scratch{std::move(deflater),
                                                 std::unique_ptr<std::uint8_t[]>(new std::uint8_t[mostBytes]),
                                                 std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bound]), bound});
    } catch (...) {
        giveBack(nullptr);
        throw;
    }
}

void PngPieces::giveBack(std::unique_ptr<Scratch> scratch)
{
    {
        const std::lock_guard lock(mutex_);
        --compressing_;
        if (scratch)
            idle_.push_back(std::move(scratch));
    }
    returned_.notify_one();
}

void PngPieces::limitCompressing(std::size_t most)
{
    {
        const std::lock_guard lock(mutex_);
        mostCompressing_ = most;
    }
    returned_.notify_all();
}

std::size_t PngPieces::compressingRoom() const
{
    // What zlib's compressor holds at its memory level 8: its window, hash chains and pending
    // output, about 270 KB.
    const std::size_t compressor = std::size_t{270} << 10;
    const std::size_t mostBytes = mostRows_ * (std::size_t{width_} * kBytesPerPixel + 1);
    return compressor + 2 * mostBytes;
}

void PngPieces::make(std::size_t piece, const std::uint8_t* above, const std::uint8_t* rows)
{
    std::unique_ptr<Scratch> scratch = takeScratch();
    try {
        makeWith(*scratch, piece, above, rows);
    } catch (...) {
        giveBack(std::move(scratch));
        throw;
    }
    giveBack(std::move(scratch));
}

void PngPieces::make(std::size_t piece, const RowFill& fill)
{
    const std::size_t rowBytes = std::size_t{width_} * kBytesPerPixel;
    const std::uint32_t first = firstRow(piece);
    std::unique_ptr<std::uint8_t[]> room;
    {
        const std::lock_guard lock(mutex_);
        if (!idleRows_.empty()) {
            room = std::move(idleRows_.back());
            idleRows_.pop_back();
        }
    }
    if (!room)
        room.reset(new std::uint8_t[(mostRows_ + 1) * rowBytes]);
    fill(room.get(), first == 0 ? 0 : first - 1, firstRow(piece + 1));
    make(piece, first == 0 ? nullptr : room.get(), first == 0 ? room.get() : room.get() + rowBytes);
    const std::lock_guard lock(mutex_);
    idleRows_.push_back(std::move(room));
}

void PngPieces::makeWith(Scratch& scratch, std::size_t piece, const std::uint8_t* above, const std::uint8_t* rows)
{
    const std::size_t rowBytes = std::size_t{width_} * kBytesPerPixel;
    const std::size_t count = firstRow(piece + 1) - firstRow(piece);
    const std::vector<std::uint8_t> zeros(piece == 0 ? rowBytes : 0, 0);
    filterRows(options_.filter, rows, piece == 0 ? zeros.data() : above, count, rowBytes, scratch.filtered.get());
    const std::size_t length = count * (rowBytes + 1);
    pieces_[piece] = scratch.deflater->piece(scratch.filtered.get(), length, piece + 1 == count_, scratch.room.get(),
                                             scratch.bound);
    checksums_[piece] = libdeflate_adler32(1, scratch.filtered.get(), length);
}

std::vector<std::uint8_t> PngPieces::png(std::span<const PngChunk> extraChunks)
{
    // Each thread's room goes before the file is put together.
    idle_.clear();
    idleRows_.clear();
    const std::size_t rowBytes = std::size_t{width_} * kBytesPerPixel + 1;
    std::size_t compressedSize = 6;
    for (const auto& piece : pieces_)
        compressedSize += piece.size();

    std::vector<std::uint8_t> png(std::begin(kSignature), std::end(kSignature));
    std::size_t extraBytes = 0;
    for (const PngChunk& chunk : extraChunks)
        extraBytes += chunk.data.size() + 12;
    png.reserve(kSignature.size() + 25 + extraBytes + compressedSize + 12 * (1 + compressedSize / kMaxIdatBytes) +
                12);

    std::vector<std::uint8_t> header;
    putBigEndian32(header, width_);
    putBigEndian32(header, height_);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit, RGBA, deflate, standard filters, progressive
    putChunk(png, "IHDR", header.data(), header.size());
    for (const PngChunk& chunk : extraChunks)
        putChunk(png, chunk.type.data(), chunk.data.data(), chunk.data.size());

    // The image data: one zlib stream of the pieces one after another.
    std::vector<std::uint8_t> stream;
    stream.reserve(compressedSize);
    // A 32 KiB window, deflate, and the level band a decoder may be told of.
    const int level = options_.level;
    const std::uint8_t method = 0x78;
    std::uint8_t flags = static_cast<std::uint8_t>((level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3) << 6);
    flags = static_cast<std::uint8_t>(flags + 31 - (method * 256 + flags) % 31);
    stream.push_back(method);
    stream.push_back(flags);
    uLong checksum = checksums_[0];
    for (std::size_t i = 0; i < count_; ++i) {
        stream.insert(stream.end(), pieces_[i].begin(), pieces_[i].end());
        std::vector<std::uint8_t>().swap(pieces_[i]);
        if (i > 0)
            checksum = adler32_combine(checksum, checksums_[i],
                                       static_cast<z_off_t>((firstRow(i + 1) - firstRow(i)) * rowBytes));
    }
    putBigEndian32(stream, static_cast<std::uint32_t>(checksum));

    for (std::size_t at = 0; at < stream.size(); at += kMaxIdatBytes)
        putChunk(png, "IDAT", stream.data() + at, std::min(kMaxIdatBytes, stream.size() - at));
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks,
                                    const PngWriteOptions& options)
{
    PngPieces pieces(picture.width, picture.height, options);
    const std::size_t rowBytes = picture.rowBytes();
    glyphmill::threads::forEachIndex(pieces.count(), options.threads, [&](std::size_t i) {
        const std::uint8_t* rows = picture.rgba.data() + std::size_t{pieces.firstRow(i)} * rowBytes;
        pieces.make(i, i == 0 ? nullptr : rows - rowBytes, rows);
    });
    return pieces.png(extraChunks);
}

}  // namespace glyphmill::image
