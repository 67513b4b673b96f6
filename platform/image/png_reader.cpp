#include "png_reader.hpp"
#include "png_reader_seam.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <string>

#include "file_bytes.hpp"
#include "image_error.hpp"
#include "png_fast_decode.hpp"
#include "png_file.hpp"
#include "png_format.hpp"

namespace glyphmill::image {
namespace {

constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;  // signature, IHDR length, type, data, CRC
// The most any picture may take decoded: 16384 x 16384 RGBA, the largest the tools make.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;
// Deflate turns one compressed byte into at most 1032 bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    std::jmp_buf jump;
    std::string message;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset)
        png_error(png, "unexpected end of file");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    reader->message = message ? message : "";
    std::longjmp(reader->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The fewest bytes the header's pixels take once inflated, before any filter bytes.
std::uint64_t leastPixelBytes(const PngHeader& header)
{
    const std::uint64_t bits = std::uint64_t{header.width} * header.height *
                               static_cast<std::uint64_t>(pngformat::samplesPerPixel(header.colorType) * header.bitDepth);
    return (bits + 7) / 8;
}

PngHeader parseHeader(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    if (!pngformat::startsWithSignature(bytes))
        throw ImageError(ImageErrorCode::notPng, file);
    const std::size_t at = pngformat::headerChunkOffset(bytes);
    if (bytes.size() < at + kHeaderBytes - 8)
        throw ImageError(ImageErrorCode::badHeader, file, "file ends inside the header");
    const std::uint8_t* chunk = bytes.data() + at;
    if (bigEndian32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        throw ImageError(ImageErrorCode::badHeader, file, "first chunk is not IHDR");
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 13));
    if (crc != bigEndian32(chunk + 4 + 4 + 13))
        throw ImageError(ImageErrorCode::badHeader, file, "header checksum mismatch");

    PngHeader header;
    header.width = bigEndian32(chunk + 8);
    header.height = bigEndian32(chunk + 12);
    header.bitDepth = chunk[16];
    header.colorType = chunk[17];
    header.interlaced = chunk[20] == 1;
    if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu || header.height > 0x7fffffffu)
        throw ImageError(ImageErrorCode::badHeader, file, "width or height out of range");
    return header;
}

// libpng makes a buffer of the length a chunk claims before it finds the file too short, so
// a few bytes could claim gigabytes. A file with a chunk cut short before IEND is unreadable
// anyway; the fault found here is refused before libpng sees the file.
std::string truncationFault(std::span<const std::uint8_t> bytes)
{
    return pngformat::walkChunks(bytes, false, [](const std::uint8_t* type, const std::uint8_t*, std::uint32_t) {
               return !pngformat::isType(type, "IEND");
           }).fault;
}

}  // namespace

PngHeader readPngHeader(std::span<const std::uint8_t> bytes)
{
    return parseHeader(bytes, {});
}

PngHeader readPngHeader(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    return parseHeader(bytes, file);
}

PngHeader readPngHeader(const std::filesystem::path& file)
{
    InputFile input(file);
    return parseHeader(readThroughHeader(input), file);
}

Picture decodePng(const std::filesystem::path& file)
{
    return decodePng(readPngFile(file), file);
}

void checkDecodableSize(const PngHeader& header, std::size_t fileBytes, const std::filesystem::path& file)
{
    const std::uint64_t decodedBytes = std::uint64_t{header.width} * header.height * 4;
    if (decodedBytes > kMaxDecodedBytes)
        throw ImageError(ImageErrorCode::tooLarge, file,
                         std::to_string(header.width) + "x" + std::to_string(header.height) + " pixels would take " +
                             std::to_string(decodedBytes >> 20) + " MiB decoded; at most " +
                             std::to_string(kMaxDecodedBytes >> 20) + " MiB");
    if (leastPixelBytes(header) > fileBytes * kMaxInflateRatio)
        throw ImageError(ImageErrorCode::corrupt, file,
                         "too little data for " + std::to_string(header.width) + "x" + std::to_string(header.height));
}

namespace {

Picture decodeWithLibpng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    if (const std::string fault = truncationFault(bytes); !fault.empty())
        throw ImageError(ImageErrorCode::corrupt, file, fault);

    // Everything libpng may jump over lives outside the setjmp frame's scope of destructors.
    Reader reader;
    reader.bytes = bytes;
    Picture picture;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
    if (!png)
        throw ImageError(ImageErrorCode::tooLarge, file, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw ImageError(ImageErrorCode::tooLarge, file, "out of memory");
    }

    if (setjmp(reader.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw ImageError(ImageErrorCode::corrupt, file, reader.message);
    }

    png_set_read_fn(png, &reader, readFromMemory);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);

    // Normalise every layout to 8-bit RGBA.
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != picture.rowBytes())
        png_error(png, "unexpected row layout");
    picture.rgba.resize(picture.rowBytes() * picture.height);
    rows.resize(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = picture.rgba.data() + std::size_t{y} * picture.rowBytes();
    png_read_image(png, rows.data());
    png_read_end(png, info);  // with the info, libpng refuses an unknown critical chunk here too
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

}  // namespace

Picture decodePng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    checkDecodableSize(parseHeader(bytes, file), bytes.size(), file);
    if (auto picture = decodeCommonPng(bytes))
        return std::move(*picture);
    return decodeWithLibpng(bytes, file);
}

void checkPngDecodes(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    checkDecodableSize(parseHeader(bytes, file), bytes.size(), file);
    if (commonPngDecodes(bytes))
        return;
    decodeWithLibpng(bytes, file);
}

ReaderVerdicts decodeWithEachReader(std::span<const std::uint8_t> bytes)
{
    ReaderVerdicts verdicts;
    try {
        checkDecodableSize(parseHeader(bytes, {}), bytes.size(), {});
    } catch (const ImageError& error) {
        verdicts.libpngError = error.what();
        return verdicts;
    }
    verdicts.admitted = true;
    verdicts.fast = decodeCommonPng(bytes);
    try {
        verdicts.libpng = decodeWithLibpng(bytes, {});
    } catch (const ImageError& error) {
        verdicts.libpngError = error.what();
    }
    return verdicts;
}

std::string readersDisagree(const ReaderVerdicts& verdicts)
{
    if (!verdicts.fast)
        return {};
    if (!verdicts.libpng)
        return "the fast reader read a file that libpng refuses: " + verdicts.libpngError;
    if (verdicts.fast->width != verdicts.libpng->width || verdicts.fast->height != verdicts.libpng->height)
        return "the readers read different sizes";
    const auto& a = verdicts.fast->rgba;
    const auto& b = verdicts.libpng->rgba;
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at.first != a.end() || at.second != b.end())
        return "the readers read different pixels, first at byte " + std::to_string(at.first - a.begin());
    return {};
}

}  // namespace glyphmill::image
