/*
 * Decodes a PNG held in memory with libpng and turns each of libpng's errors into an empty result.
 * decodeWithLibpng first walks the chunk lengths, then hands libpng one Source, which serves both
 * the read callback and the error callback. An error raised while reading jumps back to the setjmp
 * there, which frees libpng's structures. The transformations must be set before
 * png_read_update_info, as the row size is taken after it.
 */
#include "libpng_reference.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace glyphmill::fuzz {
namespace {

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    std::jmp_buf jump;
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Subtracting keeps the test from overflowing, as offset never passes the size. png_error does
    // not return, so the copy runs only when the bytes are there.
    if (length > source->bytes.size() - source->offset)
        png_error(png, "unexpected end of file");
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// libpng requires that an error handler not return, hence the jump.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<Source*>(png_get_error_ptr(png))->jump, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// libpng reads every chunk up to IEND, making a buffer of the length each one claims before it
// finds the file too short; such a file is refused either way, so here without the buffer.
bool chunkRunsPastEnd(std::span<const std::uint8_t> bytes)
{
    for (std::size_t offset = 8; offset < bytes.size();) {
        if (bytes.size() - offset < 12)
            return true;
        const std::uint32_t length = read32(bytes.data() + offset);
        // The 12 bytes are length, type and CRC. With 20 bytes left, a claimed length of 8 fits
        // and 9 does not.
        if (length > bytes.size() - offset - 12)
            return true;
        if (std::memcmp(bytes.data() + offset + 4, "IEND", 4) == 0)
            return false;
        offset += std::size_t{length} + 12;
    }
    // The chunks ended exactly at the end without an IEND; libpng then fails in readBytes when it
    // asks for more.
    return false;
}

}  // namespace

std::optional<image::Picture> decodeWithLibpng(std::span<const std::uint8_t> bytes)
{
    if (chunkRunsPastEnd(bytes))
        return std::nullopt;
    // Everything with a destructor lives outside the part libpng may jump out of.
    Source source;
    source.bytes = bytes;
    image::Picture picture;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, fail, ignoreWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 at first and 1 after fail, so later errors also end up here.
    if (!info || setjmp(source.jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &source, readBytes);
    // libpng's default limit of a million pixels a side would refuse files that are otherwise
    // valid.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);

    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_set_expand(png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
    // Scaling rounds where stripping would cut off the low byte: 0x00ff becomes 1, not 0.
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Fills in opaque alpha only where neither the file nor tRNS supplied one.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    // The rows below are spaced by rowBytes, so a longer libpng row would write past the buffer.
    if (png_get_rowbytes(png, info) != picture.rowBytes())
        png_error(png, "not RGBA8 after the transformations");
    picture.rgba.resize(picture.rowBytes() * picture.height);
    rows.resize(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = picture.rgba.data() + std::size_t{y} * picture.rowBytes();
    png_read_image(png, rows.data());
    // Reads the chunks after the image data too, so an error there still refuses the file.
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

}  // namespace glyphmill::fuzz
