#include "png_fast_decode.hpp"

#include <libdeflate.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "png_format.hpp"
#include "scratch_pages.hpp"

namespace glyphmill::image {
namespace {

using pngformat::isType;
using pngformat::paethPredictor;

#ifdef __SSE2__
// Four-byte pixels carry a dependency from each pixel to the next, so the work is done one
// pixel at a time with its four channels side by side in 16-bit lanes.
__m128i loadPixel(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

void storePixel(std::uint8_t* p, __m128i v)
{
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(v, _mm_set1_epi16(0xff)), v));
    std::memcpy(p, &packed, 4);
}

__m128i absolute(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

void unfilterAverage4(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += 4) {
        const __m128i up = above ? loadPixel(above + i) : _mm_setzero_si128();
        left = _mm_add_epi16(loadPixel(in + i), _mm_srli_epi16(_mm_add_epi16(left, up), 1));
        left = _mm_and_si128(left, _mm_set1_epi16(0xff));
        storePixel(out + i, left);
    }
}

void unfilterPaeth4(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    __m128i upLeft = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += 4) {
        const __m128i up = loadPixel(above + i);
        // With estimate = left + up - upLeft, the three distances reduce to these; the first
        // does not wait for the pixel before.
        const __m128i fromUp = _mm_sub_epi16(up, upLeft);
        const __m128i fromLeft = _mm_sub_epi16(left, upLeft);
        const __m128i toLeft = absolute(fromUp);
        const __m128i toUp = absolute(fromLeft);
        const __m128i toUpLeft = absolute(_mm_add_epi16(fromUp, fromLeft));
        // Up unless up-left is nearer; left unless the nearer of those two is nearer still. Each
        // pixel waits for the one before, so the fewer steps between them the better.
        const __m128i notUp = _mm_cmpgt_epi16(toUp, toUpLeft);
        const __m128i upOrUpLeft = _mm_or_si128(_mm_andnot_si128(notUp, up), _mm_and_si128(notUp, upLeft));
        const __m128i notLeft = _mm_cmpgt_epi16(toLeft, _mm_min_epi16(toUp, toUpLeft));
        const __m128i predictor = _mm_or_si128(_mm_andnot_si128(notLeft, left), _mm_and_si128(notLeft, upOrUpLeft));
        // Bytewise, the sum wraps within each lane's low byte and leaves its high byte zero.
        left = _mm_add_epi8(loadPixel(in + i), predictor);
        storePixel(out + i, left);
        upLeft = up;
    }
}

// Sub on four-byte pixels, four pixels at a time: a prefix sum over the block's pixels (shift
// by one pixel and add, then by two), plus the last pixel of the block before.
void unfilterSub4(const std::uint8_t* in, std::uint8_t* out, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
        left = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    for (; i < length; i += 4) {
        std::int32_t v;
        std::memcpy(&v, in + i, 4);
        left = _mm_add_epi8(_mm_cvtsi32_si128(v), left);
        v = _mm_cvtsi128_si32(left);
        std::memcpy(out + i, &v, 4);
    }
}

void unfilterUp(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, up));
    }
    for (; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
}
#endif

// Reverses one row's filter from `in` into `out`; `above` is the previous unfiltered row (null
// for the first). `out` is `in` or lies before it: every byte of `in` is read before the bytes
// written over it, so rows can move towards the start of one buffer as they are unfiltered.
template <std::size_t kPixelBytes>
bool unfilterRow(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* above,
                 std::size_t length)
{
    if (filter == 4 && !above)
        filter = 1;  // with no row above, Paeth picks the left neighbour: the same as Sub
    if (filter == 2 && !above)
        filter = 0;
    switch (filter) {
    case 0:
        if (out != in)
            std::memmove(out, in, length);
        return true;
    case 1:
#ifdef __SSE2__
        if constexpr (kPixelBytes == 4) {
            unfilterSub4(in, out, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < kPixelBytes; ++i)
            out[i] = in[i];
        for (std::size_t i = kPixelBytes; i < length; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + out[i - kPixelBytes]);
        return true;
    case 2:
#ifdef __SSE2__
        unfilterUp(in, out, above, length);
#else
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
#endif
        return true;
    case 3:
#ifdef __SSE2__
        if constexpr (kPixelBytes == 4) {
            unfilterAverage4(in, out, above, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= kPixelBytes ? out[i - kPixelBytes] : 0;
            const int up = above ? above[i] : 0;
            out[i] = static_cast<std::uint8_t>(in[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
#ifdef __SSE2__
        if constexpr (kPixelBytes == 4) {
            unfilterPaeth4(in, out, above, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < kPixelBytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
        for (std::size_t i = kPixelBytes; i < length; ++i)
            out[i] = static_cast<std::uint8_t>(
                in[i] + paethPredictor(out[i - kPixelBytes], above[i], above[i - kPixelBytes]));
        return true;
    default: return false;
    }
}

// Unfilters, in place, the rows of `data` ((1 + rowBytes) per row). Four-byte rows are already
// RGBA: each moves to where the picture wants it, dropping the filter bytes on the way, so the
// picture is the first width * 4 * height bytes. Three-byte rows stay where they are. After each
// row, rowDone(y, row) is called with the row unfiltered.
template <std::size_t kPixelBytes, typename RowDone>
bool unfilterRows(std::uint8_t* data, std::uint32_t width, std::uint32_t height, RowDone rowDone)
{
    const std::size_t rowBytes = std::size_t{width} * kPixelBytes;
    const std::size_t outStride = kPixelBytes == 4 ? rowBytes : rowBytes + 1;
    const std::size_t outStart = kPixelBytes == 4 ? 0 : 1;
    const std::uint8_t* above = nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = data + std::size_t{y} * (rowBytes + 1);
        std::uint8_t* row = data + std::size_t{y} * outStride + outStart;
        if (!unfilterRow<kPixelBytes>(in[0], in + 1, row, above, rowBytes))
            return false;
        rowDone(y, row);
        above = row;
    }
    return true;
}

// Unfiltering can fail only on a filter type beyond the five there are.
bool filterTypesKnown(const std::uint8_t* inflated, std::size_t size, std::size_t stride)
{
    for (std::size_t at = 0; at < size; at += stride)
        if (inflated[at] > 4)
            return false;
    return true;
}

// How many rows the decoder unfilters between telling them: often enough that work behind it
// waits little, seldom enough that telling costs nothing to speak of.
constexpr std::uint32_t kRowsBetweenTelling = 8;

// Tells the picture's rows as they come, every few rows and at the last.
class RowTeller {
public:
    RowTeller(const std::function<void(std::uint32_t)>& tell, std::uint32_t height) : tell_(tell), height_(height) {}
    void rowDone(std::uint32_t y) const
    {
        if (tell_ && ((y + 1) % kRowsBetweenTelling == 0 || y + 1 == height_))
            tell_(y + 1);
    }

private:
    const std::function<void(std::uint32_t)>& tell_;
    std::uint32_t height_;
};

// What the chunks of a file of a common layout say: its size and where its compressed image
// data lies.
struct CommonLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t pixelBytes = 0;
    std::size_t dataChunks = 0;
    std::span<const std::uint8_t> firstData;  // the first IDAT chunk's data, in the file
    std::size_t compressedSize = 0;           // of all IDAT chunks' data together
    std::uint8_t firstByte = 0;               // of the compressed stream

    std::size_t inflatedSize() const { return (std::size_t{width} * pixelBytes + 1) * height; }
};

std::optional<CommonLayout> readCommonLayout(std::span<const std::uint8_t> png)
{
    if (png.size() < pngformat::kSignature.size() + 25)
        return std::nullopt;
    CommonLayout layout;
    int colorType = -1;
    bool ended = false;
    bool refused = false;
    const auto refuse = [&refused] {
        refused = true;
        return false;
    };
    bool first = true;
    // The image data must be one run of IDAT chunks: libpng refuses data split by other chunks
    // and ignores any that comes after them, so such files are left to it.
    enum class Data { before, inside, after } data = Data::before;
    const pngformat::Walk walk = pngformat::walkChunks(
        png, true, [&](const std::uint8_t* type, const std::uint8_t* bytes, std::uint32_t length) {
            if (!pngformat::isValidChunkType(type))
                return refuse();
            if (std::exchange(first, false)) {
                if (!isType(type, "IHDR") || length != 13)
                    return refuse();
                layout.width = bigEndian32(bytes);
                layout.height = bigEndian32(bytes + 4);
                colorType = bytes[9];
                // 8 bits, RGB or RGBA, deflate, standard filters, not interlaced
                if (layout.width == 0 || layout.height == 0 || layout.width > 0x7fffffffu ||
                    layout.height > 0x7fffffffu || bytes[8] != 8 || (colorType != 2 && colorType != 6) ||
                    bytes[10] != 0 || bytes[11] != 0 || bytes[12] != 0)
                    return refuse();
                return true;
            }
            if (isType(type, "IDAT")) {
                if (data == Data::after)
                    return refuse();
                data = Data::inside;
                if (++layout.dataChunks == 1)
                    layout.firstData = {bytes, length};
                if (layout.compressedSize == 0 && length > 0)
                    layout.firstByte = bytes[0];
                layout.compressedSize += length;
                return true;
            }
            if (isType(type, "IEND")) {
                ended = true;
                return false;
            }
            if (data == Data::inside)
                data = Data::after;
            // libpng refuses these outright, or may (a palette it finds wrong, a repeated header,
            // an unknown critical chunk), and tRNS changes the pixels: all are libpng's to judge.
            if (isType(type, "tRNS") || isType(type, "IHDR") || isType(type, "PLTE") || !(type[0] & 0x20))
                return refuse();
            return true;
        });
    if (!walk.fault.empty() || refused || !ended)
        return std::nullopt;
    if (layout.compressedSize < 2)
        return std::nullopt;
    // zlib, unlike libdeflate, holds a stream to the window its header names; only the largest
    // window, which every distance fits, reads the same either way.
    if (layout.firstByte != 0x78)
        return std::nullopt;
    layout.pixelBytes = colorType == 6 ? 4 : 3;
    const std::uint64_t inflatedSize = (std::uint64_t{layout.width} * layout.pixelBytes + 1) * layout.height;
    if (inflatedSize > (std::uint64_t{1} << 32))
        return std::nullopt;
    return layout;
}

// Calls visit(piece) with each IDAT chunk's data in turn. The chunks lie back to back (the layout
// has one unbroken run of them), each one's data followed by its checksum and the next one's
// length and type.
template <typename Visit>
void forEachDataPiece(const CommonLayout& layout, Visit visit)
{
    const std::uint8_t* data = layout.firstData.data();
    for (std::size_t chunk = 0; chunk < layout.dataChunks; ++chunk) {
        const std::uint32_t length = bigEndian32(data - 8);
        visit(std::span<const std::uint8_t>(data, length));
        data += std::size_t{length} + pngformat::kChunkOverhead;
    }
}

CommonShape shapeOf(const CommonLayout& layout)
{
    return {layout.width, layout.height, std::size_t{layout.width} * 4 * layout.height,
            static_cast<std::uint32_t>(layout.pixelBytes), layout.compressedSize};
}

// The compressed stream in one piece, as libdeflate takes it: most files hold it in one chunk,
// inflated where it lies; the data of several is copied end to end into `room`, once.
std::span<const std::uint8_t> compressedStream(const CommonLayout& layout, std::optional<ScratchPages>& room)
{
    if (layout.dataChunks == 1)
        return layout.firstData;
    room.emplace(layout.compressedSize);
    std::uint8_t* out = room->data();
    forEachDataPiece(layout, [&out](std::span<const std::uint8_t> piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
    return {room->data(), layout.compressedSize};
}

// The stream must fill `out` exactly and end exactly where the data ends, its checksum holding;
// libpng tolerates less tidy streams, and is left to read them.
bool inflateExactly(std::span<const std::uint8_t> compressed, std::uint8_t* out, std::size_t size)
{
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        return false;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    return libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(), out, size,
                                         &consumed, &produced) == LIBDEFLATE_SUCCESS &&
           produced == size && consumed == compressed.size();
}

// Room for the picture's rows as decodeInto fills it: four-byte rows are inflated where they will
// be, filter bytes and all; three-byte ones are widened into it.
std::size_t roomFor(const CommonLayout& layout)
{
    return layout.pixelBytes == 4 ? layout.inflatedSize() : std::size_t{layout.width} * 4 * layout.height;
}

// Decodes the file of `layout` into `rgba` (roomFor bytes), its RGBA rows at the start, telling
// how many are final with `told` as they are unfiltered. False for anything unexpected, having
// told none.
bool decodeInto(const CommonLayout& layout, std::uint8_t* rgba, const std::function<void(std::uint32_t)>& told,
                const std::function<void()>& inflated)
{
    const std::size_t size = layout.inflatedSize();
    const std::size_t stride = std::size_t{layout.width} * layout.pixelBytes + 1;
    std::optional<ScratchPages> joined;
    const std::span<const std::uint8_t> compressed = compressedStream(layout, joined);
    if (layout.pixelBytes == 4) {
        // inflated where the picture will be, and unfiltered there
        if (!inflateExactly(compressed, rgba, size))
            return false;
        joined.reset();
        if ((told || inflated) && !filterTypesKnown(rgba, size, stride))
            return false;
        if (inflated)
            inflated();
        const RowTeller teller(told, layout.height);
        return unfilterRows<4>(rgba, layout.width, layout.height,
                               [&](std::uint32_t y, const std::uint8_t*) { teller.rowDone(y); });
    }
    const ScratchPages rows(size);
    if (!inflateExactly(compressed, rows.data(), size))
        return false;
    joined.reset();
    if (!filterTypesKnown(rows.data(), size, stride))
        return false;
    if (inflated)
        inflated();
    // Each row widened to RGBA as soon as it is unfiltered, while it is still at hand.
    const std::size_t rowBytes = std::size_t{layout.width} * 4;
    const RowTeller teller(told, layout.height);
    return unfilterRows<3>(rows.data(), layout.width, layout.height, [&](std::uint32_t y, const std::uint8_t* row) {
        std::uint8_t* o = rgba + std::size_t{y} * rowBytes;
        for (std::uint32_t x = 0; x < layout.width; ++x, o += 4, row += 3) {
            o[0] = row[0];
            o[1] = row[1];
            o[2] = row[2];
            o[3] = 0xff;
        }
        teller.rowDone(y);
    });
}

// The rows told to `rows`, where given, as lying at `rgba`.
std::function<void(std::uint32_t)> tellingTo(DecodedRows* rows, const std::uint8_t* rgba, bool ownMapping)
{
    if (!rows)
        return {};
    return [rows, rgba, ownMapping](std::uint32_t count) { rows->reach(rgba, count, ownMapping); };
}

}  // namespace

std::optional<CommonShape> commonPngShape(std::span<const std::uint8_t> png)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return std::nullopt;
    return shapeOf(*layout);
}

std::optional<CommonStream> commonPngStream(std::span<const std::uint8_t> png)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return std::nullopt;
    CommonStream stream{shapeOf(*layout), {}};
    forEachDataPiece(*layout, [&stream](std::span<const std::uint8_t> piece) { stream.pieces.push_back(piece); });
    return stream;
}

std::optional<MappedPicture>
decodeCommonPngTellingRows(std::span<const std::uint8_t> png,
                           const std::function<void(const std::uint8_t* rgba, std::uint32_t rows)>& told)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return std::nullopt;
    MappedPicture picture{layout->width, layout->height, ScratchPages(roomFor(*layout))};
    const std::uint8_t* rgba = picture.rgba.data();
    std::function<void(std::uint32_t)> tell;
    if (told)
        tell = [&told, rgba](std::uint32_t rows) { told(rgba, rows); };
    if (!decodeInto(*layout, picture.rgba.data(), tell, {}))
        return std::nullopt;
    return picture;
}

std::optional<Picture> decodeCommonPng(std::span<const std::uint8_t> png, DecodedRows* told,
                                       const std::function<void()>& inflated)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return std::nullopt;
    Picture picture;
    picture.width = layout->width;
    picture.height = layout->height;
    picture.rgba.resize(roomFor(*layout));
    const std::uint8_t* rgba = picture.rgba.data();
    if (!decodeInto(*layout, picture.rgba.data(), tellingTo(told, rgba, false), inflated))
        return std::nullopt;
    picture.rgba.resize(picture.rowBytes() * picture.height);
    return picture;
}

std::optional<MappedPicture> decodeCommonPngMapped(std::span<const std::uint8_t> png, DecodedRows* told,
                                                   const std::function<void()>& inflated)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return std::nullopt;
    MappedPicture picture{layout->width, layout->height, ScratchPages(roomFor(*layout))};
    if (!decodeInto(*layout, picture.rgba.data(), tellingTo(told, picture.rgba.data(), true), inflated))
        return std::nullopt;
    return picture;
}

bool commonPngDecodes(std::span<const std::uint8_t> png, ScratchRooms* rooms)
{
    const std::optional<CommonLayout> layout = readCommonLayout(png);
    if (!layout)
        return false;
    const std::size_t size = layout->inflatedSize();
    std::optional<ScratchPages> joined;
    const std::span<const std::uint8_t> compressed = compressedStream(*layout, joined);
    const ScratchRooms::Loan scratch = ScratchRooms::lend(rooms, size);
    const std::uint8_t* inflated = scratch.data();
    if (!inflateExactly(compressed, scratch.data(), size))
        return false;
    return filterTypesKnown(inflated, size, layout->width * layout->pixelBytes + 1);
}

}  // namespace glyphmill::image
