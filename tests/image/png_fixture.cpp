/*
 * Builds small PNG files in memory with libpng, for any layout that allPngLayouts lists. makePng
 * sets the header, then the palette and transparency where the layout asks for them, then packs
 * computed samples into rows and writes them; onWrite gathers libpng's output in a vector. The
 * pixels depend only on position and layout, so the same arguments give the same picture each
 * time.
 */
#include "png_fixture.hpp"

#include <png.h>

#include <stdexcept>

namespace glyphmill::testing {
namespace {

// A palette picture stores one index per pixel, hence 1 for type 3. The default serves type 6.
int channelsOf(int colorType)
{
    switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    default: return 4;
    }
}

// A sample of `bits` bits for channel c of pixel (x, y).
unsigned sampleAt(std::uint32_t x, std::uint32_t y, int c, int bits)
{
    // Sixteen-bit samples are eight-bit ones times 257, which repeats the byte: pixel (1, 0) in
    // channel 0 gives 44 at 8 bits and 0x2C2C at 16. At 4 bits it is 44 % 16 = 12.
    const unsigned max = (1u << std::min(bits, 8)) - 1;
    const unsigned value = (x * 37u + y * 91u + static_cast<unsigned>(c) * 53u + (x ^ y) * 7u) % (max + 1);
    return bits == 16 ? value * 257u : value;
}

void appendBytes(std::vector<std::uint8_t>* out, png_bytep data, png_size_t length)
{
    out->insert(out->end(), data, data + length);
}

void onWrite(png_structp png, png_bytep data, png_size_t length)
{
    appendBytes(static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png)), data, length);
}

// Needed though empty: given no flush function, libpng would fall back to its own, which treats
// the vector as a FILE.
void onFlush(png_structp) {}

}  // namespace

std::string PngLayout::name() const
{
    return "type" + std::to_string(colorType) + "_depth" + std::to_string(bitDepth) +
           (interlaced ? "_interlaced" : "") + (transparencyChunk ? "_trns" : "");
}

std::vector<std::uint8_t> makePng(const PngLayout& layout, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was passed, so libpng reports an error by jumping back to this point, where
    // it becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture " + layout.name());
    }
    png_set_write_fn(png, &out, onWrite, onFlush);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    // 2, 4, 12 and 12 colours for depths 1, 2, 4 and 8. Pixel indices are taken modulo this size,
    // so none points past the palette.
    const int paletteSize = std::min(1 << layout.bitDepth, 12);
    if (layout.colorType == 3) {
        std::vector<png_color> palette(static_cast<std::size_t>(paletteSize));
        for (int i = 0; i < paletteSize; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<png_byte>(i * 20), static_cast<png_byte>(255 - i * 13),
                                                    static_cast<png_byte>((i * 77) % 256)};
        png_set_PLTE(png, info, palette.data(), paletteSize);
    }
    std::vector<png_byte> paletteAlpha;
    png_color_16 transparent{};
    if (layout.transparencyChunk) {
        if (layout.colorType == 3) {
            for (int i = 0; i < paletteSize - 1; ++i)  // the last entry stays opaque by omission
                paletteAlpha.push_back(static_cast<png_byte>(i * 255 / paletteSize));
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
        } else {
            // The colour of pixel (1, 0), so the key does occur.
            transparent.gray = static_cast<png_uint_16>(sampleAt(1, 0, 0, layout.bitDepth));
            // Grey pictures use gray and colour pictures use red, green and blue; filling all four
            // spares a branch.
            transparent.red = static_cast<png_uint_16>(sampleAt(1, 0, 0, layout.bitDepth));
            transparent.green = static_cast<png_uint_16>(sampleAt(1, 0, 1, layout.bitDepth));
            transparent.blue = static_cast<png_uint_16>(sampleAt(1, 0, 2, layout.bitDepth));
            png_set_tRNS(png, info, nullptr, 0, &transparent);
        }
    }
    // Writes the chunks that precede the image data, so palette and transparency must be set by
    // now.
    png_write_info(png, info);

    const int channels = channelsOf(layout.colorType);
    const std::size_t rowBits = std::size_t{width} * static_cast<std::size_t>(channels * layout.bitDepth);
    // Rows round up to whole bytes and start at zero, since samples below 8 bits are ORed into
    // place.
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>((rowBits + 7) / 8, 0));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                unsigned value = layout.colorType == 3 ? (x + 3 * y) % static_cast<unsigned>(paletteSize)
                                                       : sampleAt(x, y, c, layout.bitDepth);
                auto& row = rows[y];
                if (layout.bitDepth == 16) {
                    row[bit / 8] = static_cast<png_byte>(value >> 8);
                    row[bit / 8 + 1] = static_cast<png_byte>(value);
                } else if (layout.bitDepth == 8) {
                    row[bit / 8] = static_cast<png_byte>(value);
                } else {
                    // Samples fill a byte from its high end: at depth 2 the sample at bit 4 is
                    // shifted by 8 - 2 - 4 = 2. Depths 1, 2 and 4 divide 8, so no sample straddles
                    // two bytes.
                    const int shift = 8 - layout.bitDepth - static_cast<int>(bit % 8);
                    row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (value << shift));
                }
                bit += static_cast<std::size_t>(layout.bitDepth);
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // Given whole rows, libpng splits them into the Adam7 passes itself when the picture is
    // interlaced.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<PngLayout> allPngLayouts()
{
    const std::vector<std::pair<int, std::vector<int>>> depths = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    // Types 4 and 6 already carry alpha and may not have a transparency chunk, so they get two
    // layouts per depth and the others four: 11 * 4 + 4 * 2 = 52.
    std::vector<PngLayout> layouts;
    for (const auto& [type, bitDepths] : depths)
        for (const int depth : bitDepths)
            for (const bool interlaced : {false, true})
                for (const bool trns : {false, true})
                    if (!trns || type == 0 || type == 2 || type == 3)
                        layouts.push_back({type, depth, interlaced, trns});
    return layouts;
}

}  // namespace glyphmill::testing
