#include "png_fast_decode.hpp"

#include <libdeflate.h>
#include <sys/mman.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "png_format.hpp"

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

__m128i absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

void unfilterAverage4(std::uint8_t* row, const std::uint8_t* above, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += 4) {
        const __m128i up = above ? loadPixel(above + i) : _mm_setzero_si128();
        left = _mm_add_epi16(loadPixel(row + i), _mm_srli_epi16(_mm_add_epi16(left, up), 1));
        left = _mm_and_si128(left, _mm_set1_epi16(0xff));
        storePixel(row + i, left);
    }
}

void unfilterPaeth4(std::uint8_t* row, const std::uint8_t* above, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    __m128i upLeft = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += 4) {
        const __m128i up = loadPixel(above + i);
        // With estimate = left + up - upLeft, the three distances reduce to these.
        const __m128i fromUp = _mm_sub_epi16(up, upLeft);
        const __m128i fromLeft = _mm_sub_epi16(left, upLeft);
        const __m128i toLeft = absolute(fromUp);
        const __m128i toUp = absolute(fromLeft);
        const __m128i toUpLeft = absolute(_mm_add_epi16(fromUp, fromLeft));
        const __m128i nearest = _mm_min_epi16(toLeft, _mm_min_epi16(toUp, toUpLeft));
        const __m128i pickLeft = _mm_cmpeq_epi16(toLeft, nearest);
        const __m128i pickUp = _mm_andnot_si128(pickLeft, _mm_cmpeq_epi16(toUp, nearest));
        const __m128i pickUpLeft = _mm_andnot_si128(_mm_or_si128(pickLeft, pickUp), _mm_set1_epi16(-1));
        const __m128i predictor = _mm_or_si128(_mm_or_si128(_mm_and_si128(pickLeft, left), _mm_and_si128(pickUp, up)),
                                               _mm_and_si128(pickUpLeft, upLeft));
        left = _mm_and_si128(_mm_add_epi16(loadPixel(row + i), predictor), _mm_set1_epi16(0xff));
        storePixel(row + i, left);
        upLeft = up;
    }
}
#endif

// Reverses one row's filter in place; `above` is the previous unfiltered row (null for the first).
template <std::size_t kPixelBytes>
bool unfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t length)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = kPixelBytes; i < length; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - kPixelBytes]);
        return true;
    case 2:
        if (above)
            for (std::size_t i = 0; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        return true;
    case 3:
#ifdef __SSE2__
        if constexpr (kPixelBytes == 4) {
            unfilterAverage4(row, above, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= kPixelBytes ? row[i - kPixelBytes] : 0;
            const int up = above ? above[i] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        if (!above) {  // with no row above, Paeth picks the left neighbour: the same as Sub
            for (std::size_t i = kPixelBytes; i < length; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - kPixelBytes]);
            return true;
        }
#ifdef __SSE2__
        if constexpr (kPixelBytes == 4) {
            unfilterPaeth4(row, above, length);
            return true;
        }
#endif
        for (std::size_t i = 0; i < kPixelBytes; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        for (std::size_t i = kPixelBytes; i < length; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + paethPredictor(row[i - kPixelBytes], above[i], above[i - kPixelBytes]));
        return true;
    default:
        return false;
    }
}

// Unfilters all rows of `data` ((1 + rowBytes) per row) and packs them into RGBA `out`.
template <std::size_t kPixelBytes>
bool unfilterAll(std::vector<std::uint8_t>& data, std::uint32_t width, std::uint32_t height, Picture& out)
{
    const std::size_t rowBytes = std::size_t{width} * kPixelBytes;
    const std::uint8_t* above = nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = data.data() + std::size_t{y} * (rowBytes + 1);
        if (!unfilterRow<kPixelBytes>(row[0], row + 1, above, rowBytes))
            return false;
        above = row + 1;
    }
    out.width = width;
    out.height = height;
    if constexpr (kPixelBytes == 4) {
        // Drop the filter bytes in place: each row moves towards the start, never over unread data.
        for (std::uint32_t y = 0; y < height; ++y)
            std::memmove(data.data() + std::size_t{y} * rowBytes, data.data() + std::size_t{y} * (rowBytes + 1) + 1,
                         rowBytes);
        data.resize(rowBytes * height);
        out.rgba = std::move(data);
    } else {
        out.rgba.resize(std::size_t{width} * 4 * height);
        std::uint8_t* o = out.rgba.data();
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = data.data() + std::size_t{y} * (rowBytes + 1) + 1;
            for (std::uint32_t x = 0; x < width; ++x, o += 4, row += 3) {
                o[0] = row[0];
                o[1] = row[1];
                o[2] = row[2];
                o[3] = 0xff;
            }
        }
    }
    return true;
}

// A full-size picture spans a thousand 4 KiB pages, and faulting them in one by one costs as
// much as inflating; ask for 2 MiB pages where the system grants them on request.
void adviseHugePages(void* start, std::size_t length)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::optional<Picture> decodeCommonPng(std::span<const std::uint8_t> png)
{
    if (png.size() < pngformat::kSignature.size() + 25)
        return std::nullopt;
    std::uint32_t width = 0, height = 0;
    int colorType = -1;
    std::vector<std::uint8_t> compressed;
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
    const pngformat::Walk walk =
        pngformat::walkChunks(png, true, [&](const std::uint8_t* type, const std::uint8_t* bytes, std::uint32_t length) {
            if (!pngformat::isValidChunkType(type))
                return refuse();
            if (std::exchange(first, false)) {
                if (!isType(type, "IHDR") || length != 13)
                    return refuse();
                width = bigEndian32(bytes);
                height = bigEndian32(bytes + 4);
                colorType = bytes[9];
                // 8 bits, RGB or RGBA, deflate, standard filters, not interlaced
                if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu || bytes[8] != 8 ||
                    (colorType != 2 && colorType != 6) || bytes[10] != 0 || bytes[11] != 0 || bytes[12] != 0)
                    return refuse();
                return true;
            }
            if (isType(type, "IDAT")) {
                if (data == Data::after)
                    return refuse();
                data = Data::inside;
                compressed.insert(compressed.end(), bytes, bytes + length);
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
    if (!walk.fault.empty() || refused)
        return std::nullopt;
    if (!ended || compressed.size() < 2)
        return std::nullopt;
    // zlib, unlike libdeflate, holds a stream to the window its header names; only the largest
    // window, which every distance fits, reads the same either way.
    if (compressed[0] != 0x78)
        return std::nullopt;

    const std::size_t pixelBytes = colorType == 6 ? 4 : 3;
    const std::uint64_t inflatedSize = (std::uint64_t{width} * pixelBytes + 1) * height;
    if (inflatedSize > (std::uint64_t{1} << 32))
        return std::nullopt;
    std::vector<std::uint8_t> inflated;
    inflated.reserve(static_cast<std::size_t>(inflatedSize));
    adviseHugePages(inflated.data(), inflated.capacity());
    inflated.resize(static_cast<std::size_t>(inflatedSize));
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        return std::nullopt;
    // The stream must fill the picture exactly and end exactly where the data ends; libpng
    // tolerates less tidy streams, and is left to read them.
    std::size_t consumed = 0;
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(), inflated.data(),
                                      inflated.size(), &consumed, &produced) != LIBDEFLATE_SUCCESS ||
        produced != inflated.size() || consumed != compressed.size())
        return std::nullopt;
    compressed = {};

    Picture picture;
    const bool ok = pixelBytes == 4 ? unfilterAll<4>(inflated, width, height, picture)
                                    : unfilterAll<3>(inflated, width, height, picture);
    if (!ok)
        return std::nullopt;
    return picture;
}

}  // namespace glyphmill::image
