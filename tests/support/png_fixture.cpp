/*
 * Makes PNG files in memory for tests, takes them apart and damages them on purpose. Generated
 * pictures are first packed into rows in the exact sample format of their layout and then go
 * through one shared libpng encoder, which appends its output to a byte vector. The header-only,
 * damaging, splitting and joining functions work on the chunk structure by hand, with zlib
 * supplying the checksums. These allow files that libpng itself would not write, such as a header
 * with nothing after it.
 */
#include "tests/support/png_fixture.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {
namespace {

using Rows = std::vector<std::vector<png_byte>>;

// Samples per pixel; a palette picture has one, the index. Type 6 takes the default.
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
    // Values come from at most 8 bits even for 16-bit samples, which are then widened by 257.
    // Pixel (1, 0), channel 0, gives 37 + 7 = 44 at 8 bits, 44 % 16 = 12 at 4 bits and 44 × 257 =
    // 0x2C2C at 16.
    const unsigned max = (1u << std::min(bits, 8)) - 1;
    const unsigned value = (x * 37u + y * 91u + static_cast<unsigned>(c) * 53u + (x ^ y) * 7u) % (max + 1);
    return bits == 16 ? value * 257u : value;
}

// libpng hands over the file in pieces, in order, so appending is enough.
void onWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Does nothing, but has to be passed: given null, libpng falls back on its stdio flush, which
// would take the vector for a FILE.
void onFlush(png_structp) {}

// Encodes `rows`, already in the layout's sample format; `describe` sets the chunks (PLTE, tRNS)
// that go before the header is written.
std::vector<std::uint8_t> encode(const PngLayout& layout, std::uint32_t width, std::uint32_t height, Rows& rows,
                                 const std::function<void(png_structp, png_infop)>& describe)
{
    // Everything a libpng error may jump over is made before the jump target.
    std::vector<std::uint8_t> out;
    // libpng wants an array of row addresses, so `rows` must not be resized from here until the
    // image is written.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; a libpng error in any later call comes back here with a non-zero
    // value, and the failure leaves as an exception after libpng's structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture " + layout.name());
    }
    png_set_write_fn(png, &out, onWrite, onFlush);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    describe(png, info);
    png_write_info(png, info);
    // Goes through the Adam7 passes itself when interlaced, so `rows` holds plain full rows either
    // way.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// Distinct for each layout and made of letters, digits and underscores only, such as
// "type3_depth4_interlaced_trns".
std::string PngLayout::name() const
{
    return "type" + std::to_string(colorType) + "_depth" + std::to_string(bitDepth) +
           (interlaced ? "_interlaced" : "") + (transparencyChunk ? "_trns" : "");
}

// GoogleTest finds this by argument-dependent lookup and shows the name for a parameter instead of
// its raw bytes, so it must stay in the namespace of PngLayout.
void PrintTo(const PngLayout& layout, std::ostream* out)
{
    *out << layout.name();
}

std::vector<std::uint8_t> makePng(const PngLayout& layout, std::uint32_t width, std::uint32_t height)
{
    // As many entries as the depth can index, up to 12: 2 for depth 1, 4 for depth 2, 12 for
    // depths 4 and 8.
    const int paletteSize = std::min(1 << layout.bitDepth, 12);
    const int channels = channelsOf(layout.colorType);
    const std::size_t rowBits = std::size_t{width} * static_cast<std::size_t>(channels * layout.bitDepth);
    // Each row starts on a byte boundary, so its bits are rounded up: 5 grey pixels of 2 bits take
    // 10 bits, hence 2 bytes. The zero fill matters, because small samples are ORed in and the
    // unused bits at the end stay 0.
    Rows rows(height, std::vector<png_byte>((rowBits + 7) / 8, 0));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Indices stay below the palette size, since one beyond it would make the file
                // invalid; with 12 entries, pixel (5, 3) gets 14 % 12 = 2.
                unsigned value = layout.colorType == 3 ? (x + 3 * y) % static_cast<unsigned>(paletteSize)
                                                       : sampleAt(x, y, c, layout.bitDepth);
                auto& row = rows[y];
                if (layout.bitDepth == 16) {
                    // PNG stores 16-bit samples high byte first.
                    row[bit / 8] = static_cast<png_byte>(value >> 8);
                    row[bit / 8 + 1] = static_cast<png_byte>(value);
                } else if (layout.bitDepth == 8) {
                    row[bit / 8] = static_cast<png_byte>(value);
                } else {
                    // Small samples fill a byte from its high end. At depth 2 the third sample has
                    // bit 4, so it is shifted by 8 - 2 - 4 = 2.
                    const int shift = 8 - layout.bitDepth - static_cast<int>(bit % 8);
                    row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (value << shift));
                }
                bit += static_cast<std::size_t>(layout.bitDepth);
            }
    }

    // These live outside the callback because a libpng error inside it jumps away without running
    // the destructors of its locals.
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    png_color_16 transparent{};
    return encode(layout, width, height, rows, [&](png_structp png, png_infop info) {
        if (layout.colorType == 3) {
            // With i at most 11, red reaches 220 and green goes down to 112, so only blue needs
            // the modulo.
            for (int i = 0; i < paletteSize; ++i)
                palette.push_back({static_cast<png_byte>(i * 20), static_cast<png_byte>(255 - i * 13),
                                   static_cast<png_byte>((i * 77) % 256)});
            png_set_PLTE(png, info, palette.data(), paletteSize);
        }
        if (!layout.transparencyChunk)
            return;
        if (layout.colorType == 3) {
            // Twelve entries give eleven alphas from 0 up to 10 × 255 / 12 = 212; two entries give
            // a single 0.
            for (int i = 0; i < paletteSize - 1; ++i)  // the last entry stays opaque by omission
                paletteAlpha.push_back(static_cast<png_byte>(i * 255 / paletteSize));
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
        } else {
            // The colour of pixel (1, 0), so the key does occur.
            transparent.gray = static_cast<png_uint_16>(sampleAt(1, 0, 0, layout.bitDepth));
            // Grey pictures use `gray` and RGB ones use the other three, so filling all of them
            // serves both. The key has to come from sampleAt at the same depth as the pixels, or
            // nothing would match it.
            transparent.red = static_cast<png_uint_16>(sampleAt(1, 0, 0, layout.bitDepth));
            transparent.green = static_cast<png_uint_16>(sampleAt(1, 0, 1, layout.bitDepth));
            transparent.blue = static_cast<png_uint_16>(sampleAt(1, 0, 2, layout.bitDepth));
            png_set_tRNS(png, info, nullptr, 0, &transparent);
        }
    });
}

std::vector<std::uint8_t> makeRgbaPng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)
{
    const std::size_t rowBytes = std::size_t{width} * 4;
    // Checked before the rows are cut out, as a short span would be read past its end.
    if (rgba.size() != rowBytes * height)
        throw std::invalid_argument("the pixels do not fill the picture");
    Rows rows;
    for (std::uint32_t y = 0; y < height; ++y)
        rows.emplace_back(rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                          rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    // The default layout is 8-bit RGBA without interlacing, which needs neither PLTE nor tRNS.
    return encode({}, width, height, rows, [](png_structp, png_infop) {});
}

std::filesystem::path writePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                               const PngLayout& layout)
{
    writeFile(file, makePng(layout, width, height));
    return file;
}

std::filesystem::path writeSolidPng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                                    std::array<std::uint8_t, 4> rgba)
{
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::copy(rgba.begin(), rgba.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));
    writeFile(file, makeRgbaPng(width, height, pixels));
    return file;
}

// Laid out by hand: 8 signature bytes, then the chunk's 4 for length, 4 for type, 13 of data and 4
// of checksum, 33 in all.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto putBigEndian32 = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    // A chunk's length counts its data alone, not the type or checksum.
    putBigEndian32(13);
    const std::size_t typeStart = bytes.size();
    for (char c : {'I', 'H', 'D', 'R'})
        bytes.push_back(static_cast<std::uint8_t>(c));
    putBigEndian32(width);
    putBigEndian32(height);
    for (std::uint8_t b : {8, 6, 0, 0, 0})  // depth, RGBA, compression, filter, no interlace
        bytes.push_back(b);
    // The checksum covers the 4 type bytes and the 13 data bytes but not the length, so it starts
    // at typeStart.
    putBigEndian32(static_cast<std::uint32_t>(crc32(0, bytes.data() + typeStart, 17)));
    return bytes;
}

// Walks the chunks to the first IDAT, alters up to 8 bytes a third of the way into its data and
// renews the checksum. The size stays the same, and later chunks are untouched.
std::vector<std::uint8_t> withDamagedImageData(std::vector<std::uint8_t> png)
{
    // Starts after the signature. Each chunk takes 12 bytes besides its data, and the condition
    // ensures that those can be read.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length =
            std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        // Written as a subtraction, which cannot wrap because at + 12 is within the size; a chunk
        // that claims more than is left ends the walk.
        if (length > png.size() - at - 12)
            break;
        if (std::equal(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8, "IDAT")) {
            // With 90 data bytes this changes bytes 30 to 37; with 6, bytes 2 to 5. XOR with a
            // non-zero value is sure to change each of them.
            for (std::size_t i = length / 3; i < length / 3 + 8 && i < length; ++i)
                png[at + 8 + i] ^= 0x5a;
            const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
            for (int b = 0; b < 4; ++b)
                png[at + 8 + length + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));
            return png;
        }
        at += length + 12;
    }
    // Also reached when a broken length ends the walk before an IDAT chunk is found.
    throw std::runtime_error("no image data to damage");
}

// Copies out each chunk's type and data and drops its checksum without checking it; joinPngChunks
// computes a new one. A chunk cut short ends the list, and the ones before it are kept.
std::vector<RawChunk> splitPngChunks(std::span<const std::uint8_t> png)
{
    std::vector<RawChunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                   (std::size_t{png[at + 2]} << 8) | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const auto start = png.begin() + static_cast<std::ptrdiff_t>(at);
        chunks.push_back({std::string(start + 4, start + 8),
                          std::vector<std::uint8_t>(start + 8, start + 8 + static_cast<std::ptrdiff_t>(length))});
        at += length + 12;
    }
    return chunks;
}

// Lengths and checksums come from the chunks as they are now, so a test can edit, drop or reorder
// them between splitPngChunks and this call.
std::vector<std::uint8_t> joinPngChunks(const std::vector<RawChunk>& chunks)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto put32 = [&png](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    for (const RawChunk& c : chunks) {
        put32(static_cast<std::uint32_t>(c.data.size()));
        const std::size_t typeAt = png.size();
        png.insert(png.end(), c.type.begin(), c.type.end());
        png.insert(png.end(), c.data.begin(), c.data.end());
        // Counts the type as 4 bytes, so `type` must be exactly that long.
        put32(static_cast<std::uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(c.data.size() + 4))));
    }
    return png;
}

// Gives 52 layouts: 15 pairs of type and depth, each interlaced or not, make 30, and the 11 pairs
// that allow tRNS add 22 more.
std::vector<PngLayout> allPngLayouts()
{
    const std::vector<std::pair<int, std::vector<int>>> depths = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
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
