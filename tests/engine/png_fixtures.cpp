/*
 * Builds PNG files on disk for tests, in two ways. The full writer sets up a layout with libpng,
 * fills rows from a pattern that depends only on position, and lets libpng compress them. The
 * header-only writer assembles the bytes by hand, so it can claim a size without holding any
 * pixels. Both replace a file that is already at the path.
 */
#include "tests/engine/png_fixtures.hpp"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace glyphmill::testing {
namespace {

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Most significant byte first, as PNG stores its integers: 1024 is 0x00000400 and goes out as
    // 00 00 04 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> patternRow(const PngLayout& layout, std::uint32_t y, std::size_t rowBytes)
{
    std::vector<std::uint8_t> row(rowBytes);
    // Only this layout has a pixel pattern that can be checked by formula. The casts keep the low
    // 8 bits, so x = 300 is stored as 44.
    if (layout.colorType == PNG_COLOR_TYPE_RGBA && layout.bitDepth == 8) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>(x);
            row[4 * x + 1] = static_cast<std::uint8_t>(y);
            row[4 * x + 2] = static_cast<std::uint8_t>(x ^ y);
            row[4 * x + 3] = 255;
        }
        return row;
    }
    // Any byte is a valid sample here: palettes are full for their bit depth.
    for (std::size_t i = 0; i < rowBytes; ++i)
        row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
    return row;
}

}  // namespace

void writePng(const std::filesystem::path& file, const PngLayout& layout)
{
    // Closes the file on every way out, including the throw after a libpng error.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    // Everything a libpng error may jump over is made before the jump target.
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> rowPointers;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a nonzero value, so this branch runs for a
    // failure in any libpng call below it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng refused the fixture " + file.string());
    }
    png_init_io(png, out.get());
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each value a sample can take: 16 at 4 bits, 256 at 8. A shorter palette
        // would leave some pattern bytes pointing past its end.
        palette.resize(std::size_t{1} << layout.bitDepth);
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (layout.transparency) {
            alphas.assign(palette.size(), 128);
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        }
    } else if (layout.transparency) {
        // Without a palette, tRNS holds one key colour instead of a list of alphas, hence the null
        // array and zero count.
        png_color_16 key{};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the chunks that come before the image data, so the header, palette and transparency
    // must all be set by now.
    png_write_info(png, info);

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // All rows stay in memory because an interlaced image is written in seven passes over the same
    // rows.
    for (std::uint32_t y = 0; y < layout.height; ++y)
        rows.push_back(patternRow(layout, y, rowBytes));
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    if (layout.interlaced)
        png_set_interlace_handling(png);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void writePngHeaderOnly(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putBigEndian32(bytes, 13);
    const std::size_t typeStart = bytes.size();
    for (char c : {'I', 'H', 'D', 'R'})
        bytes.push_back(static_cast<std::uint8_t>(c));
    putBigEndian32(bytes, width);
    putBigEndian32(bytes, height);
    for (std::uint8_t b : {8, 6, 0, 0, 0})  // depth, RGBA, compression, filter, no interlace
        bytes.push_back(b);
    // The checksum covers the 4 type bytes and 13 data bytes, which makes 17, but not the length
    // field before them.
    putBigEndian32(bytes, static_cast<std::uint32_t>(crc32(0, bytes.data() + typeStart, 17)));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace glyphmill::testing
