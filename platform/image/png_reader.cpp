#include "png_reader.hpp"
#include "png_reader_seam.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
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
    bool readingImageData = false;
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

// A warning about an ancillary chunk ("iCCP: out of place", a profile libpng finds wrong, a bad
// checksum) means libpng passed the chunk over, which leaves the pixels as they are. Any other
// warning once the image data is read means the rows may not be the picture: a damaged stream,
// data past the last row, an image data chunk out of place. Those refuse the file. So does any
// warning about tRNS, ancillary though it is: it sets the alpha, and a transparency sample out of
// the picture's range or a chunk libpng drops leaves each reader its own idea of the pixels.
bool isAboutAncillaryChunk(const char* message)
{
    return std::strlen(message) >= 5 && pngformat::isValidChunkType(reinterpret_cast<const std::uint8_t*>(message)) &&
           (message[0] & 0x20) && message[4] == ':';
}

bool isAboutTransparency(const char* message)
{
    return std::strncmp(message, "tRNS", 4) == 0;
}

void onWarning(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    const char* text = message ? message : "";
    if (!isAboutTransparency(text) && (!reader->readingImageData || isAboutAncillaryChunk(text)))
        return;
    reader->message = text;
    std::longjmp(reader->jump, 1);
}

// The fewest bytes the header's pixels take once inflated, before any filter bytes.
std::uint64_t leastPixelBytes(const PngHeader& header)
{
    const std::uint64_t bits =
        std::uint64_t{header.width} * header.height *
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

using pngformat::kMaxChunks;
using pngformat::kMaxEmptyDataChunks;

// What the chunks say before any data is inflated. libpng makes a buffer of the length a chunk
// claims before it finds the file too short, so a few bytes could claim gigabytes; a file with
// a chunk cut short before IEND is unreadable anyway. Image data split by another chunk is read
// by libpng with a mere warning and garbled rows, so it is refused here for both readers.
std::string structureFault(std::span<const std::uint8_t> bytes)
{
    std::size_t chunks = 0;
    std::size_t emptyData = 0;
    enum class Data { before, inside, after } data = Data::before;
    std::string fault;
    const pngformat::Walk walk =
        pngformat::walkChunks(bytes, false, [&](const std::uint8_t* type, const std::uint8_t*, std::uint32_t length) {
            if (++chunks > kMaxChunks) {
                fault = "more than " + std::to_string(kMaxChunks) + " chunks";
                return false;
            }
            if (pngformat::isType(type, "IDAT")) {
                if (data == Data::after) {
                    fault = "image data split by another chunk";
                    return false;
                }
                data = Data::inside;
                if (length == 0 && ++emptyData > kMaxEmptyDataChunks) {
                    fault = "more than " + std::to_string(kMaxEmptyDataChunks) + " empty image data chunks";
                    return false;
                }
                return true;
            }
            if (data == Data::inside)
                data = Data::after;
            return !pngformat::isType(type, "IEND");
        });
    return fault.empty() ? walk.fault : fault;
}

// The bytes the rows take inflated, filter bytes included, pass by pass for an interlaced one.
std::uint64_t inflatedRowBytes(const PngHeader& header)
{
    const std::uint64_t bitsPerPixel =
        static_cast<std::uint64_t>(pngformat::samplesPerPixel(header.colorType) * header.bitDepth);
    const auto passBytes = [&](std::uint64_t width, std::uint64_t height) -> std::uint64_t {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (!header.interlaced)
        return passBytes(header.width, header.height);
    // Adam7: each pass's first column and row, and its steps across and down.
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& pass : kPasses) {
        const std::uint64_t width = (std::uint64_t{header.width} + pass[2] - 1 - pass[0]) / pass[2];
        const std::uint64_t height = (std::uint64_t{header.height} + pass[3] - 1 - pass[1]) / pass[3];
        total += passBytes(width, height);
    }
    return total;
}

// Inflates the image data into a small scratch buffer, only to count it: the stream must end,
// its checksum holding, exactly where the last row does and where the image data does. It stops
// the moment it passes the rows, so a stream running on with gigabytes costs nothing.
std::string imageDataStreamFault(std::span<const std::uint8_t> bytes, const PngHeader& header)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return "out of memory";
    const std::uint64_t expected = inflatedRowBytes(header);
    std::uint64_t produced = 0;
    bool ended = false;
    std::string fault;
    std::array<std::uint8_t, 1 << 16> scratch;
    pngformat::walkChunks(
        bytes, false, [&](const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length) {
            if (pngformat::isType(type, "IEND"))
                return false;
            if (!pngformat::isType(type, "IDAT") || length == 0)
                return true;
            if (ended) {
                fault = "data after the end of the image data stream";
                return false;
            }
            stream.next_in = const_cast<Bytef*>(data);
            stream.avail_in = length;
            while (stream.avail_in > 0 && !ended) {
                stream.next_out = scratch.data();
                stream.avail_out = scratch.size();
                const int status = inflate(&stream, Z_NO_FLUSH);
                produced += scratch.size() - stream.avail_out;
                if (produced > expected) {
                    fault = "data after the last row";
                    return false;
                }
                if (status == Z_STREAM_END) {
                    ended = true;
                } else if (status != Z_OK) {
                    fault = std::string("image data: ") + (stream.msg ? stream.msg : "damaged stream");
                    return false;
                }
            }
            if (ended && stream.avail_in > 0) {
                fault = "data after the end of the image data stream";
                return false;
            }
            return true;
        });
    inflateEnd(&stream);
    if (fault.empty() && !ended)
        fault = "image data ends before its stream does";
    if (fault.empty() && produced != expected)
        fault = "image data ends before the last row";
    return fault;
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

// The read and info structs of one decode, destroyed with it.
struct LibpngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    LibpngRead() = default;
    LibpngRead(const LibpngRead&) = delete;
    LibpngRead& operator=(const LibpngRead&) = delete;
    ~LibpngRead()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

Picture decodeWithLibpng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    if (const std::string fault = imageDataStreamFault(bytes, parseHeader(bytes, file)); !fault.empty())
        throw ImageError(ImageErrorCode::corrupt, file, fault);

    // Everything libpng may jump over lives outside the setjmp frame's scope of destructors,
    // libpng's own structs included: they go however the decode ends, by libpng's error, by a
    // failure of ours (no room for the pixels) or at the end.
    Reader reader;
    reader.bytes = bytes;
    Picture picture;
    std::vector<png_bytep> rows;
    LibpngRead structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
    if (!structs.png)
        throw ImageError(ImageErrorCode::tooLarge, file, "out of memory");
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        throw ImageError(ImageErrorCode::tooLarge, file, "out of memory");
    png_structp png = structs.png;
    png_infop info = structs.info;

    if (setjmp(reader.jump))
        throw ImageError(ImageErrorCode::corrupt, file, reader.message);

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
    reader.readingImageData = true;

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
    return picture;
}

}  // namespace

PngHeader admitPng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    const PngHeader header = parseHeader(bytes, file);
    checkDecodableSize(header, bytes.size(), file);
    if (const std::string fault = structureFault(bytes); !fault.empty())
        throw ImageError(ImageErrorCode::corrupt, file, fault);
    return header;
}

Picture decodePng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    admitPng(bytes, file);
    if (auto picture = decodeCommonPng(bytes))
        return std::move(*picture);
    return decodeWithLibpng(bytes, file);
}

DecodedPicture decodePng(std::vector<std::uint8_t>&& bytes, const std::filesystem::path& file, DecodedRows& rows)
{
    try {
        admitPng(bytes, file);
        if (std::optional<MappedPicture> mapped = decodeCommonPngMapped(bytes, &rows, [&bytes] { bytes = {}; })) {
            bytes = {};
            return DecodedPicture(std::move(*mapped));
        }
        DecodedPicture picture(decodeWithLibpng(bytes, file));
        bytes = {};
        rows.reach(picture.rgba(), picture.height());
        return picture;
    } catch (...) {
        rows.giveUp();
        throw;
    }
}

void checkPngDecodes(std::span<const std::uint8_t> bytes, const std::filesystem::path& file,
                     const SharedPictureReader* proven, ScratchRooms* rooms)
{
    admitPng(bytes, file);
    if ((proven && proven->provesStreamOf(bytes)) || commonPngDecodes(bytes, rooms))
        return;
    decodeWithLibpng(bytes, file);
}

ReaderVerdicts decodeWithEachReader(std::span<const std::uint8_t> bytes)
{
    ReaderVerdicts verdicts;
    try {
        admitPng(bytes, {});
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
