#include "deflate_ways.hpp"

#include <libdeflate.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/image/png_writer.hpp"

namespace glyphmill::bench {
namespace {

// The writer's pieces: at least this many bytes of filtered rows each, as many of equal rows as
// fit, so that the other ways are given the same work to share.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
constexpr int kLevel = 4;

double processorMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The step's wall time, and its processor time into `cpu`.
template <typename Step>
double timed(Step step, double& cpu)
{
    const double cpuBefore = processorMs();
    const auto start = std::chrono::steady_clock::now();
    step();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpu = processorMs() - cpuBefore;
    return wall;
}

[[noreturn]] void compressorFailed(const char* what)
{
    throw std::runtime_error(what);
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

// libdeflate pieces on the pool, each made a block of the stream by walking its blocks to its
// last one (what the writer did before it took zlib's sync flush).
std::vector<std::uint8_t> walked(const image::Picture& picture, threads::WorkerPool& pool)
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
        const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
            libdeflate_alloc_compressor(kLevel), &libdeflate_free_compressor);
        const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), length);
        std::vector<std::uint8_t> room(bound);
        pieces[i] =
            deflatePiece(compressor.get(), filtered.data(), length, i + 1 == layout.count, room.data(), bound);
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

// The writer's own way (zlib pieces ended by a sync flush, on the pool): the image data of the
// PNG it makes, which is one IDAT chunk at this size.
std::vector<std::uint8_t> writers(const image::Picture& picture, threads::WorkerPool& pool, std::size_t threads)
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
    ways.walkedMs = timed([&] { a = walked(entry, pool); }, ways.walkedCpuMs);
    ways.syncFlushedMs = timed([&] { b = writers(entry, pool, threads); }, ways.syncFlushedCpuMs);
    ways.wholeMs = timed([&] { c = whole(entry); }, ways.wholeCpuMs);
    for (const auto* stream : {&a, &b, &c})
        checkInflatesToTheRows(*stream, entry);
    ways.walkedBytes = a.size();
    ways.syncFlushedBytes = b.size();
    ways.wholeBytes = c.size();
    return ways;
}

}  // namespace glyphmill::bench
