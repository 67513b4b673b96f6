#include "png_writer.hpp"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image_error.hpp"
#include "png_format.hpp"

namespace glyphmill::image {
namespace {

using pngformat::kSignature;
using pngformat::paethPredictor;

constexpr std::size_t kBytesPerPixel = 4;
// A PNG chunk may hold at most 2^31 - 1 bytes; split the compressed stream well below that.
constexpr std::size_t kMaxIdatBytes = std::size_t{1} << 30;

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

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks,
                                    const PngWriteOptions& options)
{
    const std::vector<std::uint8_t> filtered = filterPicture(picture, options.filter);

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(options.level), &libdeflate_free_compressor);
    if (!compressor)
        throw ImageError(ImageErrorCode::tooLarge, {}, "cannot start the compressor");
    std::vector<std::uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const std::size_t compressedSize = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                                compressed.data(), compressed.size());
    if (compressedSize == 0)
        throw ImageError(ImageErrorCode::tooLarge, {}, "compression failed");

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
