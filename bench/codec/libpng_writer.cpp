/*
 * Encodes an RGBA picture with libpng into a byte vector in memory: libpng hands its output to a
 * write callback, which appends it to the vector that is returned.
 */
#include "libpng_writer.hpp"

#include <png.h>

#include <stdexcept>

namespace glyphmill::bench {
namespace {

void onWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing to flush, as the bytes are already in the vector. A null callback would select libpng's
// default, which treats the io pointer as a FILE*.
void onFlush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encodeWithLibpng(const image::Picture& picture, int filters, int level)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where its structures are freed before the
    // exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed to encode");
    }
    png_set_write_fn(png, &out, onWrite, onFlush);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgba.data() + std::size_t{y} * picture.rowBytes());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace glyphmill::bench
