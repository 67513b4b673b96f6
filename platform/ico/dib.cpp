/*
 * Converts RGBA pictures to and from the headerless-file bitmaps kept inside icon files. Encoding
 * writes one fixed form, 32-bit colour plus mask. Decoding has two stages: layoutOf checks the
 * header and cuts the data into palette, colour and mask spans, then decodeDib walks those spans
 * and relies on their sizes having been checked. Transparency is settled last, because whether the
 * mask counts can depend on the alpha of every pixel.
 */
#include "dib.hpp"

#include <algorithm>

#include "ico_error.hpp"
#include "little_endian.hpp"

namespace glyphmill::ico {
namespace {

constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kUncompressed = 0;

// Rows of bitmaps are padded to whole 32-bit words.
std::uint64_t rowBytes(std::uint64_t width, std::uint64_t bitsPerPixel)
{
    // Rounds the bits up to whole words: a 1-bit row of 33 pixels gives (33 + 31) / 32 * 4 = 8
    // bytes, one of 32 pixels gives 4. Working in 64 bits keeps a very wide header value from
    // overflowing the product.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

bool maskBit(const std::uint8_t* row, std::uint32_t x)
{
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by 5.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// The spans point into the data given to layoutOf and own nothing, so that data must outlive the
// layout.
struct BitmapLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // of the picture: half the header's
    std::uint16_t bitCount = 0;
    std::span<const std::uint8_t> palette;  // 4 bytes a colour, blue, green, red, unused
    std::span<const std::uint8_t> colours;
    std::span<const std::uint8_t> mask;  // empty where the entry leaves it out
};

BitmapLayout layoutOf(std::span<const std::uint8_t> data, const std::filesystem::path& file, const std::string& entry)
{
    const auto fault = [&](const std::string& what) {
        return IcoError(IcoErrorCode::badBitmap, file, entry + ": " + what);
    };
    if (data.size() < kInfoHeaderBytes)
        throw fault("ends inside its header");
    const std::uint32_t headerBytes = littleEndian32(data.data());
    // Longer headers are accepted. Only fields within the first 40 bytes are read, and what
    // follows is found from the size stated here.
    if (headerBytes < kInfoHeaderBytes || headerBytes > data.size())
        throw fault("header of " + std::to_string(headerBytes) + " bytes");
    // Both measures are read as signed, so a negative height, which marks a top-down bitmap, is
    // refused below instead of passing as a huge number.
    const auto width = static_cast<std::int32_t>(littleEndian32(data.data() + 4));
    const auto doubledHeight = static_cast<std::int32_t>(littleEndian32(data.data() + 8));
    BitmapLayout layout;
    layout.bitCount = littleEndian16(data.data() + 14);
    const std::uint32_t compression = littleEndian32(data.data() + 16);
    const std::uint32_t coloursUsed = littleEndian32(data.data() + 32);
    if (width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0)
        throw fault("measures " + std::to_string(width) + " by " + std::to_string(doubledHeight) +
                    " rows, not a width and twice a height");
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(doubledHeight / 2);
    if (compression != kUncompressed)
        throw fault("compression " + std::to_string(compression) + " is not supported");
    const std::uint16_t bits = layout.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw fault(std::to_string(bits) + " bits a pixel is not supported");

    std::uint64_t offset = headerBytes;
    if (bits <= 8) {
        const std::uint64_t most = std::uint64_t{1} << bits;
        // Zero stands for a full palette: at 4 bits that is 16 colours, or 64 bytes. A smaller
        // count is allowed, which is why decodeDib checks each index.
        const std::uint64_t colours = coloursUsed == 0 ? most : coloursUsed;
        if (colours > most)
            throw fault("palette of " + std::to_string(colours) + " colours for " + std::to_string(bits) + " bits");
        if (offset + colours * 4 > data.size())
            throw fault("ends inside its palette");
        layout.palette = data.subspan(offset, colours * 4);
        offset += colours * 4;
    }
    // With a width below 2^31 and a height below 2^30, the product stays under 2^63 even at 32
    // bits a pixel.
    const std::uint64_t colourBytes = rowBytes(layout.width, bits) * layout.height;
    if (colourBytes > data.size() - offset)
        throw fault("ends inside its pixels");
    layout.colours = data.subspan(offset, colourBytes);
    offset += colourBytes;
    const std::uint64_t maskBytes = rowBytes(layout.width, 1) * layout.height;
    // At 32 bits a mask that does not fit whole is treated as absent and the span stays empty. At
    // lower depths it is required.
    if (maskBytes <= data.size() - offset)
        layout.mask = data.subspan(offset, maskBytes);
    else if (bits != 32)
        throw fault("ends before its mask");
    return layout;
}

}  // namespace

std::vector<std::uint8_t> encodeDib(const image::Picture& picture)
{
    const std::uint64_t colourRow = rowBytes(picture.width, 32);
    const std::uint64_t maskRow = rowBytes(picture.width, 1);
    const std::uint64_t pixelBytes = (colourRow + maskRow) * picture.height;
    std::vector<std::uint8_t> out;
    out.reserve(kInfoHeaderBytes + pixelBytes);
    putLittleEndian32(out, kInfoHeaderBytes);
    putLittleEndian32(out, picture.width);
    putLittleEndian32(out, picture.height * 2);
    putLittleEndian16(out, 1);   // planes
    putLittleEndian16(out, 32);  // bits a pixel
    putLittleEndian32(out, kUncompressed);
    putLittleEndian32(out, static_cast<std::uint32_t>(pixelBytes));
    // These four zero fields bring the header to the 40 bytes it announces.
    for (int unused = 0; unused < 4; ++unused)  // resolution and palette: none
        putLittleEndian32(out, 0);

    // The test comes before the decrement, so the unsigned counter visits height - 1 down to 0 and
    // a height of 0 skips the loop.
    for (std::uint32_t row = picture.height; row-- > 0;) {
        const std::uint8_t* p = picture.rgba.data() + row * picture.rowBytes();
        for (std::uint32_t x = 0; x < picture.width; ++x, p += 4)
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
    for (std::uint32_t row = picture.height; row-- > 0;) {
        const std::size_t start = out.size();
        // The new row starts as zeros, so padding bits stay clear and pixels count as drawn unless
        // marked below.
        out.resize(start + maskRow, 0);
        const std::uint8_t* p = picture.rgba.data() + row * picture.rowBytes();
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (p[x * 4 + 3] == 0)
                out[start + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return out;
}

image::Picture decodeDib(std::span<const std::uint8_t> data, const std::filesystem::path& file,
                         const std::string& entry)
{
    const BitmapLayout layout = layoutOf(data, file, entry);
    image::Picture picture{layout.width, layout.height, {}};
    // The layout is checked before this allocation, so its size is bounded by the input: a byte of
    // 1-bit colour yields at most 8 pixels, or 32 bytes.
    picture.rgba.resize(picture.rowBytes() * picture.height);
    const std::uint64_t colourRow = rowBytes(layout.width, layout.bitCount);
    const std::uint64_t maskRow = rowBytes(layout.width, 1);
    const std::size_t paletteColours = layout.palette.size() / 4;

    // Gathered over the whole picture, so the mask can be applied only after the last pixel. If
    // every alpha is 0 and there is no mask either, a 32-bit picture stays fully transparent.
    bool anyAlpha = false;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        // Bottom up: the first row stored is the picture's last.
        const std::uint8_t* in = layout.colours.data() + (layout.height - 1 - y) * colourRow;
        std::uint8_t* out = picture.rgba.data() + y * picture.rowBytes();
        for (std::uint32_t x = 0; x < layout.width; ++x, out += 4) {
            const std::uint8_t* bgr = nullptr;
            std::uint8_t alpha = 255;
            if (layout.bitCount <= 8) {
                const unsigned perByte = 8 / layout.bitCount;
                // Earlier pixels sit in the higher bits. At 4 bits, x = 4 takes byte 2 shifted by
                // 8 - 4 * 1 = 4, and x = 5 takes the same byte shifted by 0.
                const unsigned shift = 8 - layout.bitCount * (x % perByte + 1);
                const std::size_t index = (in[x / perByte] >> shift) & ((1u << layout.bitCount) - 1);
                // A palette of 10 colours at 4 bits still leaves room for indices 10 to 15 in the
                // pixels, which would read past the palette.
                if (index >= paletteColours)
                    throw IcoError(IcoErrorCode::badBitmap, file,
                                   entry + ": colour " + std::to_string(index) + " is past its palette");
                bgr = layout.palette.data() + index * 4;
            } else {
                bgr = in + x * (layout.bitCount / 8);
                if (layout.bitCount == 32) {
                    alpha = bgr[3];
                    anyAlpha = anyAlpha || alpha != 0;
                }
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = alpha;
        }
    }
    // Below 32 bits the mask is the only transparency; at 32 bits, only where no alpha is given.
    if (!layout.mask.empty() && (layout.bitCount != 32 || !anyAlpha))
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            // Mask rows are flipped like the colour rows, and the mask replaces the alpha written
            // above with either 0 or 255.
            const std::uint8_t* mask = layout.mask.data() + (layout.height - 1 - y) * maskRow;
            std::uint8_t* out = picture.rgba.data() + y * picture.rowBytes();
            for (std::uint32_t x = 0; x < layout.width; ++x)
                out[x * 4 + 3] = maskBit(mask, x) ? 0 : 255;
        }
    return picture;
}

}  // namespace glyphmill::ico
