#include "png_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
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

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

Compressor compressor(int level)
{
    Compressor made(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!made)
        compressorFailed("cannot start the compressor");
    return made;
}

// Where a raw deflate stream's last block header sits and where that block ends, in bits from
// the start.
struct LastBlock {
    std::size_t headerBit;
    std::size_t endBit;
};

// Reads a deflate stream's bits, least significant first, a word at a time. Past the end it
// reads zeros; the walk below then finds itself past the end and gives up.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // At least 56 bits are at hand after this.
    void refill()
    {
        if (next_ + 8 <= bytes_.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes_.data() + next_, 8);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            buffer_ |= word << held_;
            next_ += (63 - held_) / 8;
            held_ |= 56;
            return;
        }
        for (; held_ <= 56; held_ += 8, ++next_)
            buffer_ |= std::uint64_t{next_ < bytes_.size() ? bytes_[next_] : std::uint8_t{0}} << held_;
    }
    std::uint32_t peek(unsigned count) const
    {
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    void drop(unsigned count)
    {
        buffer_ >>= count;
        held_ -= count;
    }
    // Reads up to 32 bits; needs that many at hand.
    std::uint32_t take(unsigned count)
    {
        const std::uint32_t value = peek(count);
        drop(count);
        return value;
    }
    unsigned held() const { return held_; }
    std::size_t position() const { return next_ * 8 - held_; }
    bool pastEnd() const { return position() > bytes_.size() * 8; }
    void toByte() { drop(held_ % 8); }
    void skipBytes(std::size_t count)
    {
        // Only at a byte boundary; the bytes at hand go first.
        const std::size_t atHand = std::min<std::size_t>(held_ / 8, count);
        drop(static_cast<unsigned>(atHand * 8));
        count -= atHand;
        if (held_ == 0)
            buffer_ = 0;
        next_ += count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned held_ = 0;
};

// A canonical Huffman code of deflate, read by a table of its first kFastBits bits; longer
// codes, which are rare, are read one bit at a time. Each symbol may be followed by extra bits
// (`extra`, by symbol), which reading it passes over too.
class HuffmanCode {
public:
    static constexpr unsigned kFastBits = 10;
    static constexpr unsigned kMaxBits = 15;

    // Returns false where the lengths make no code (over-subscribed).
    bool build(const std::uint8_t* lengths, unsigned count, const std::uint8_t* extra = nullptr)
    {
        extra_ = extra;
        counts_.fill(0);
        for (unsigned s = 0; s < count; ++s)
            ++counts_[lengths[s]];
        counts_[0] = 0;
        int left = 1;
        for (unsigned length = 1; length <= kMaxBits; ++length) {
            left = left * 2 - counts_[length];
            if (left < 0)
                return false;
        }
        std::array<std::uint16_t, kMaxBits + 2> offsets{};
        for (unsigned length = 1; length <= kMaxBits; ++length)
            offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + counts_[length]);
        for (unsigned s = 0; s < count; ++s)
            if (lengths[s] != 0)
                symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        fast_.fill(0);
        // Codes in increasing order, as their bits arrive: reversed.
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned length = 1; length <= kFastBits; ++length) {
            for (unsigned n = 0; n < counts_[length]; ++n, ++code, ++index) {
                const unsigned reversed = reverse(code, length);
                const unsigned symbol = symbols_[index];
                const auto entry = static_cast<std::uint16_t>(symbol << 5 | (length + extraOf(symbol)));
                for (unsigned fill = reversed; fill < (1u << kFastBits); fill += 1u << length)
                    fast_[fill] = entry;
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, its extra bits passed over; needs kMaxBits bits and the extra ones at
    // hand. Returns -1 for bits that are no code.
    int decode(BitReader& bits) const
    {
        const std::uint16_t entry = fastEntry(bits);
        if (entry != 0) {
            bits.drop(entry & 31);
            return entry >> 5;
        }
        return decodeSlowly(bits);
    }
    // What the first kFastBits bits tell: the symbol above the low five bits, and in those how
    // many bits it takes with its extra ones; 0 where a longer code (or none) begins there.
    std::uint16_t fastEntry(const BitReader& bits) const { return fast_[bits.peek(kFastBits)]; }
    int decodeSlowly(BitReader& bits) const
    {
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= kMaxBits; ++length) {
            code |= static_cast<int>(bits.take(1));
            const int count = counts_[length];
            if (code - count < first) {
                const unsigned symbol = symbols_[static_cast<std::size_t>(index + code - first)];
                bits.drop(extraOf(symbol));
                return static_cast<int>(symbol);
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    unsigned extraOf(unsigned symbol) const { return extra_ ? extra_[symbol] : 0; }
    static unsigned reverse(unsigned code, unsigned length)
    {
        unsigned result = 0;
        for (unsigned i = 0; i < length; ++i, code >>= 1)
            result = result << 1 | (code & 1);
        return result;
    }

    std::array<std::uint16_t, kMaxBits + 1> counts_{};
    std::array<std::uint16_t, 288> symbols_{};
    std::array<std::uint16_t, std::size_t{1} << kFastBits> fast_{};
    const std::uint8_t* extra_ = nullptr;
};

// Extra bits after each literal/length symbol (none after literals and the end; 257…285 are
// lengths; 286 and 287 never appear) and after each distance symbol.
constexpr std::array<std::uint8_t, 288> kLiteralExtra = [] {
    std::array<std::uint8_t, 288> extra{};
    for (unsigned symbol = 265; symbol < 285; ++symbol)
        extra[symbol] = static_cast<std::uint8_t>((symbol - 261) / 4);
    return extra;
}();
constexpr std::array<std::uint8_t, 30> kDistanceExtra = [] {
    std::array<std::uint8_t, 30> extra{};
    for (unsigned symbol = 4; symbol < 30; ++symbol)
        extra[symbol] = static_cast<std::uint8_t>(symbol / 2 - 1);
    return extra;
}();

// The code lengths of a dynamic block's header into `lengths`; false where they make no sense.
bool readDynamicLengths(BitReader& bits, std::array<std::uint8_t, 320>& lengths, unsigned& literals,
                        unsigned& distances)
{
    bits.refill();
    literals = bits.take(5) + 257;
    distances = bits.take(5) + 1;
    const unsigned lengthCodes = bits.take(4) + 4;
    constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < lengthCodes; ++i) {
        bits.refill();
        codeLengths[kOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
    }
    HuffmanCode lengthCode;
    if (literals > 286 || distances > 30 || !lengthCode.build(codeLengths.data(), 19))
        return false;
    for (unsigned at = 0; at < literals + distances;) {
        bits.refill();
        const int symbol = lengthCode.decode(bits);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[at++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        unsigned repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (at == 0)
                return false;
            value = lengths[at - 1];
            repeat = 3 + bits.take(2);
        } else if (symbol == 17) {
            repeat = 3 + bits.take(3);
        } else {
            repeat = 11 + bits.take(7);
        }
        if (at + repeat > literals + distances)
            return false;
        for (; repeat > 0; --repeat)
            lengths[at++] = value;
    }
    return !bits.pastEnd();
}

// The compressor's own stream, walked block by block: every symbol is read past, none is
// decoded into bytes, so it costs a small part of inflating.
LastBlock lastBlockOf(std::span<const std::uint8_t> deflated)
{
    BitReader bits(deflated);
    HuffmanCode literal;
    HuffmanCode distance;
    for (;;) {
        bits.refill();
        const std::size_t header = bits.position();
        const bool last = bits.take(1) != 0;
        const unsigned type = bits.take(2);
        if (type == 0) {
            bits.toByte();
            bits.refill();
            const std::uint32_t length = bits.take(16);
            if ((bits.take(16) ^ 0xffff) != length)
                compressorFailed("compression failed");
            bits.skipBytes(length);
        } else {
            std::array<std::uint8_t, 320> lengths{};
            unsigned literals = 288;
            unsigned distances = 30;
            if (type == 1) {
                std::fill(lengths.begin(), lengths.begin() + 144, 8);
                std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
                std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
                std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
                std::fill(lengths.begin() + 288, lengths.begin() + 318, 5);
            } else if (type != 2 || !readDynamicLengths(bits, lengths, literals, distances)) {
                compressorFailed("compression failed");
            }
            if (!literal.build(lengths.data(), literals, kLiteralExtra.data()) ||
                !distance.build(lengths.data() + literals, distances, kDistanceExtra.data()))
                compressorFailed("compression failed");
            for (;;) {
                // A length code with its extra bits and a distance code with its own take at
                // most 48 bits; every symbol takes at least one, so the walk ends.
                if (bits.held() < 48) {
                    bits.refill();
                    if (bits.pastEnd())
                        compressorFailed("compression failed");
                }
                // Literals and lengths come in no order one could guess, so a length's distance
                // is passed over without a branch: for a literal, by no bits.
                const std::uint16_t entry = literal.fastEntry(bits);
                int symbol = entry >> 5;
                if (entry != 0)
                    bits.drop(entry & 31);
                else if ((symbol = literal.decodeSlowly(bits)) < 0)
                    compressorFailed("compression failed");
                if (symbol == 256)
                    break;
                const bool length = symbol > 256;
                const std::uint16_t after = distance.fastEntry(bits);
                if (length && (after == 0 || symbol > 285)) {
                    if (symbol > 285 || distance.decodeSlowly(bits) < 0)
                        compressorFailed("compression failed");
                    continue;
                }
                bits.drop((after & 31) & (0u - static_cast<unsigned>(length)));
            }
        }
        if (bits.pastEnd())
            compressorFailed("compression failed");
        if (last)
            return {header, bits.position()};
    }
}

// Compresses `length` bytes at `data` on their own into `room` (the compressor's bound for
// them). Every piece but the last is left open: its last block is marked as not the last, and
// an empty stored block brings it to a byte boundary, so the next piece follows as the stream's
// next block.
std::vector<std::uint8_t> deflatePiece(libdeflate_compressor* deflater, const std::uint8_t* data, std::size_t length,
                                       bool last, std::uint8_t* room, std::size_t bound)
{
    const std::size_t size = libdeflate_deflate_compress(deflater, data, length, room, bound);
    if (size == 0)
        compressorFailed("compression failed");
    if (last)
        return {room, room + size};

    const LastBlock block = lastBlockOf({room, size});
    room[block.headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (block.headerBit % 8)));
    if (block.endBit % 8 != 0)
        room[block.endBit / 8] &= static_cast<std::uint8_t>((1u << (block.endBit % 8)) - 1);
    // Three zero bits open a stored block, not the last; zeros pad it to the byte; then its
    // length 0 and that length's complement.
    const std::size_t closed = (block.endBit + 3 + 7) / 8;
    std::vector<std::uint8_t> out;
    out.reserve(closed + 4);
    out.assign(room, room + std::min(size, closed));
    out.resize(closed, 0);
    out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    return out;
}

}  // namespace

// What one thread needs to compress pieces, made once per thread at work and handed on between
// pieces: a compressor and room for the filtered rows and their compressed form.
struct PngPieces::Scratch {
    Compressor deflater;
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
        Compressor deflater = compressor(options_.level);
        const std::size_t bound = libdeflate_deflate_compress_bound(deflater.get(), mostBytes);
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
    // What libdeflate 1.14 touches of a compressor at the levels below 10 (measured: about 210 KB
    // made, 320 KB more at its first piece); its largest levels take about 9 MB.
    const std::size_t compressor = options_.level < 10 ? std::size_t{540} << 10 : std::size_t{9} << 20;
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
    pieces_[piece] = deflatePiece(scratch.deflater.get(), scratch.filtered.get(), length, piece + 1 == count_,
                                  scratch.room.get(), scratch.bound);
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
