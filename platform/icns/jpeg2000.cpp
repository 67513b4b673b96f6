/*
 * Turns JPEG 2000 bytes held in memory into a square RGBA picture, or throws Jpeg2000Error with a
 * phrase saying why not. decodeJpeg2000 first has checkMainHeader read the size, tile and channel
 * fields straight from the bytes, so that unsuitable input is refused before OpenJPEG sees it. It
 * then feeds the whole input to the library through MemoryReader, compares the library's own size
 * with the wanted one, decodes, and passes the result to toRgba. toRgba checks the channels again
 * as decoded, then converts them pixel by pixel through Samples. Library errors reach the
 * exception text through a string that keepFirstError fills.
 */
#include "jpeg2000.hpp"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace glyphmill::icns {
namespace {

// The first four bytes are the box's own length, 12, so codestreamOf can step over the signature
// like any other box.
constexpr std::uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0c, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
// Both markers are matched because the fixed offsets in checkMainHeader hold only when the size
// marker comes directly after the start marker.
constexpr std::uint8_t kCodestreamStart[] = {0xff, 0x4f, 0xff, 0x51};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    // The length test comes first, since std::equal would otherwise read past the end of a short
    // input.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string sizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// OpenJPEG reads through callbacks; this serves them from memory.
struct MemoryReader {
    // Borrowed, not copied: the bytes must outlive the stream that reads them.
    std::span<const std::uint8_t> bytes;
    // Never exceeds bytes.size(): read clamps its count while skip and seek refuse to go further.
    // The subtractions below rely on this to not wrap.
    std::size_t offset = 0;

    static OPJ_SIZE_T read(void* buffer, OPJ_SIZE_T count, void* user)
    {
        auto& self = *static_cast<MemoryReader*>(user);
        // OpenJPEG takes -1, not 0, as the end of the data.
        if (self.offset >= self.bytes.size())
            return static_cast<OPJ_SIZE_T>(-1);
        const std::size_t n = std::min<std::size_t>(count, self.bytes.size() - self.offset);
        std::memcpy(buffer, self.bytes.data() + self.offset, n);
        self.offset += n;
        return n;
    }
    static OPJ_OFF_T skip(OPJ_OFF_T count, void* user)
    {
        auto& self = *static_cast<MemoryReader*>(user);
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        // Skipping backwards is refused.
        if (count < 0 || static_cast<std::uint64_t>(count) > self.bytes.size() - self.offset)
            return -1;
        self.offset += static_cast<std::size_t>(count);
        return count;
    }
    static OPJ_BOOL seek(OPJ_OFF_T to, void* user)
    {
        auto& self = *static_cast<MemoryReader*>(user);
        // Moving to exactly the end is allowed; the next read then reports the end of the data.
        if (to < 0 || static_cast<std::uint64_t>(to) > self.bytes.size())
            return OPJ_FALSE;
        self.offset = static_cast<std::size_t>(to);
        return OPJ_TRUE;
    }
};

// The first error the library reports, as one line; warnings and progress notes are dropped.
void keepFirstError(const char* message, void* user)
{
    auto& first = *static_cast<std::string*>(user);
    // A message that trims down to nothing, such as a lone newline, leaves the string empty, so
    // the next one is still taken.
    if (!first.empty() || message == nullptr)
        return;
    first = message;
    std::replace_if(
        first.begin(), first.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    while (!first.empty() && first.back() == ' ')
        first.pop_back();
}
void ignore(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

[[noreturn]] void refuse(const std::string& why)
{
    throw Jpeg2000Error(why);
}

// An empty libraryText drops the colon as well, leaving just the general phrase.
[[noreturn]] void notDecoded(const std::string& libraryText)
{
    refuse("holds JPEG 2000 data that does not decode" + (libraryText.empty() ? "" : ": " + libraryText));
}

// Does no bounds check: the caller must ensure that at + count lies within bytes, and count may be
// at most 8. The bytes 00 00 00 0c give 12.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The codestream inside a JP2 file: the payload of its first top-level "jp2c" box.
std::span<const std::uint8_t> codestreamOf(std::span<const std::uint8_t> bytes)
{
    // A bare codestream has no boxes around it and is used whole.
    if (!startsWith(bytes, kJp2Signature))
        return bytes;
    // Since length is checked against the remaining bytes, `at` never passes the end and the
    // subtraction cannot wrap.
    for (std::size_t at = 0; bytes.size() - at >= 8;) {
        std::uint64_t length = bigEndian(bytes, at, 4);
        std::size_t header = 8;
        // A length of 1 means the real one follows the box type as 64 bits, making the header 16
        // bytes long; 0 means the box runs to the end of the file.
        if (length == 1) {
            if (bytes.size() - at < 16)
                break;
            length = bigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = bytes.size() - at;
        }
        // A length below the header size would wrap the payload size, and a length of 0 bytes
        // would never advance the loop.
        if (length < header || length > bytes.size() - at)
            break;
        if (std::memcmp(bytes.data() + at + 4, "jp2c", 4) == 0)
            return bytes.subspan(at + header, static_cast<std::size_t>(length) - header);
        at += static_cast<std::size_t>(length);
    }
    notDecoded("no codestream box");
}

// Tiles cost the decoder memory of their own, whatever their size: a few hundred bytes of
// header cutting a 1024 picture into 5 pixel tiles would take over half a gigabyte.
constexpr std::uint64_t kMaxTiles = 4096;

// Reads the image and tile size marker, which must follow the start of the codestream, and
// refuses what the slot cannot use before OpenJPEG allocates anything for it.
void checkMainHeader(std::span<const std::uint8_t> bytes, std::uint32_t side)
{
    const std::span<const std::uint8_t> codestream = codestreamOf(bytes);
    // The last field read is the two-byte channel count at offset 40, hence 42.
    constexpr std::size_t kFixedPart = 42;  // markers, lengths, sizes, offsets, channel count
    if (!startsWith(codestream, kCodestreamStart) || codestream.size() < kFixedPart)
        notDecoded("no image and tile size marker at the start of the codestream");
    const auto at = [&](std::size_t offset) { return bigEndian(codestream, offset, 4); };
    const std::uint64_t x1 = at(8), y1 = at(12), x0 = at(16), y0 = at(20);
    const std::uint64_t tileWidth = at(24), tileHeight = at(28), tileX0 = at(32), tileY0 = at(36);
    const std::uint64_t channels = bigEndian(codestream, 40, 2);
    // Past this check the subtractions below cannot wrap and the tile sizes can be divided by.
    if (x0 >= x1 || y0 >= y1 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0)
        notDecoded("the image and tile size marker does not add up");
    if (x1 - x0 != side || y1 - y0 != side)
        refuse("holds a " + sizeText(x1 - x0, y1 - y0) + " picture instead of " + sizeText(side, side));
    // Rounded up, so a partial tile at the edge counts. With x1 = 1024, tileX0 = 0 and 5 pixel
    // tiles this is 1028 / 5 = 205 columns; as many rows give 42025 tiles, which is refused. Each
    // factor fits 32 bits, so the product fits 64.
    const std::uint64_t columns = (x1 - tileX0 + tileWidth - 1) / tileWidth;
    const std::uint64_t rows = (y1 - tileY0 + tileHeight - 1) / tileHeight;
    const std::uint64_t tiles = columns * rows;
    if (tiles > kMaxTiles)
        refuse("holds JPEG 2000 data cut into " + std::to_string(tiles) + " tiles, more than " +
               std::to_string(kMaxTiles));
    if (channels == 0 || channels > 4)
        refuse("holds JPEG 2000 data with " + std::to_string(channels) + " channels");
}

// One component's samples as fractions of its full scale, 0…1.
class Samples {
public:
    // Signed samples are shifted up by half their range: at 8 bits the offset is 128 and the
    // maximum 255, so -128 becomes 0 and 127 becomes 1. The precision must already be known to lie
    // in 1…31, or the shifts would be invalid.
    explicit Samples(const opj_image_comp_t& component)
        : data_(component.data), offset_(component.sgnd ? std::int64_t{1} << (component.prec - 1) : 0),
          max_(static_cast<double>((std::uint64_t{1} << component.prec) - 1))
    {
    }
    double operator[](std::size_t i) const
    {
        const double v = static_cast<double>(std::int64_t{data_[i]} + offset_);
        return std::clamp(v / max_, 0.0, 1.0);
    }

private:
    // Points into the decoded image, which must outlive this object.
    const OPJ_INT32* data_;
    std::int64_t offset_;
    double max_;
};

// Rounds to nearest, so 0.5 gives 127.5 and then 128. The clamp matters because colour conversion
// and division by alpha can leave 0…1.
std::uint8_t eightBits(double fraction)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

image::Picture toRgba(const opj_image_t& image, std::uint32_t side)
{
    const std::uint32_t count = image.numcomps;
    if (count == 0 || count > 4 || image.comps == nullptr)
        refuse("holds JPEG 2000 data with " + std::to_string(count) + " channels");
    if (image.color_space == OPJ_CLRSPC_CMYK || image.color_space == OPJ_CLRSPC_EYCC)
        refuse("holds JPEG 2000 data in a colour space other than grey, RGB or sYCC");
    for (std::uint32_t c = 0; c < count; ++c) {
        const opj_image_comp_t& component = image.comps[c];
        // With equal sizes and no subsampling, one index addresses the same pixel in every
        // channel.
        if (component.w != side || component.h != side || component.dx != 1 || component.dy != 1)
            refuse("holds JPEG 2000 data whose channels do not all cover the " + sizeText(side, side) + " picture");
        // These bounds are what the shifts in Samples depend on.
        if (component.prec < 1 || component.prec > 31 || component.data == nullptr)
            refuse("holds JPEG 2000 data with " + std::to_string(component.prec) + "-bit samples");
    }

    // Channel definitions name the alpha channel; a bare codestream has none, where a second
    // or fourth channel can only be alpha.
    int alpha = -1;
    for (std::uint32_t c = 0; c < count && alpha < 0; ++c)
        if (image.comps[c].alpha != 0)
            alpha = static_cast<int>(c);
    // An alpha found this way has its field at 0, so it is treated as straight, not premultiplied.
    if (alpha < 0 && (count == 2 || count == 4))
        alpha = static_cast<int>(count) - 1;
    std::vector<Samples> colour;
    for (std::uint32_t c = 0; c < count; ++c)
        if (static_cast<int>(c) != alpha)
            colour.emplace_back(image.comps[c]);
    // Three channels of which one is alpha leave two colours, for instance, which are neither grey
    // nor RGB.
    if (colour.size() != 1 && colour.size() != 3)
        refuse("holds JPEG 2000 data with " + std::to_string(colour.size()) + " colour channels");
    const bool ycc = colour.size() == 3 && image.color_space == OPJ_CLRSPC_SYCC;
    // OpenJPEG marks premultiplied opacity with 2 and plain opacity with 1.
    const bool premultiplied = alpha >= 0 && image.comps[alpha].alpha == 2;
    std::optional<Samples> coverage;
    if (alpha >= 0)
        coverage.emplace(image.comps[alpha]);

    image::Picture picture;
    picture.width = side;
    picture.height = side;
    picture.rgba.resize(picture.rowBytes() * side);
    const std::size_t pixels = std::size_t{side} * side;
    for (std::size_t i = 0; i < pixels; ++i) {
        double r, g, b;
        if (colour.size() == 1) {
            r = g = b = colour[0][i];
        } else if (ycc) {
            // Chroma is stored around the middle of its range, so 0.5 is taken off to make neutral
            // zero. With y = 0.5 and cr stored as 1.0, r comes to 1.201 and eightBits clamps it to
            // 255.
            const double y = colour[0][i], cb = colour[1][i] - 0.5, cr = colour[2][i] - 0.5;
            r = y + 1.402 * cr;
            g = y - 0.344136 * cb - 0.714136 * cr;
            b = y + 1.772 * cb;
        } else {
            r = colour[0][i];
            g = colour[1][i];
            b = colour[2][i];
        }
        // Without an alpha channel the picture is fully opaque.
        const double a = coverage ? (*coverage)[i] : 1.0;
        if (premultiplied) {
            // Straight alpha is what a PNG holds; a colour over no coverage has no meaning.
            r = a > 0 ? r / a : 0;
            g = a > 0 ? g / a : 0;
            b = a > 0 ? b / a : 0;
        }
        std::uint8_t* out = picture.rgba.data() + i * 4;
        out[0] = eightBits(r);
        out[1] = eightBits(g);
        out[2] = eightBits(b);
        out[3] = eightBits(a);
    }
    return picture;
}

}  // namespace

// Looks at the leading bytes only; data that passes may still be refused by decodeJpeg2000.
bool isJpeg2000(std::span<const std::uint8_t> bytes)
{
    return startsWith(bytes, kJp2Signature) || startsWith(bytes, kCodestreamStart);
}

image::Picture decodeJpeg2000(std::span<const std::uint8_t> bytes, std::uint32_t side)
{
    checkMainHeader(bytes, side);
    // Declared before the codec, which keeps its address for the error handler, so it is destroyed
    // after it.
    std::string error;
    const bool boxed = startsWith(bytes, kJp2Signature);
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        notDecoded("");
    // Installed before the decoder is set up, so that a failure there already has its message.
    opj_set_error_handler(codec.get(), keepFirstError, &error);
    opj_set_warning_handler(codec.get(), ignore, nullptr);
    opj_set_info_handler(codec.get(), ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict: a stream cut short is refused instead of giving a blurred or partial picture.
    if (!opj_setup_decoder(codec.get(), &parameters) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE))
        notDecoded(error);

    MemoryReader reader{bytes};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream)
        notDecoded("");
    opj_stream_set_read_function(stream.get(), MemoryReader::read);
    opj_stream_set_skip_function(stream.get(), MemoryReader::skip);
    opj_stream_set_seek_function(stream.get(), MemoryReader::seek);
    // The null argument is the free function: the reader is a local variable that the stream must
    // not release.
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    // Callbacks alone do not tell OpenJPEG how much data there is, so the total is given
    // separately.
    opj_stream_set_user_data_length(stream.get(), bytes.size());

    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    // Takes ownership before the result is tested, so an image handed out by a failed call is
    // still freed.
    std::unique_ptr<opj_image_t, ImageDeleter> image(header);
    if (!headerRead || !image)
        notDecoded(error);
    // The library's own reading of the header must agree before any pixel is decoded.
    const std::uint64_t width = std::uint64_t{image->x1} - std::min(image->x0, image->x1);
    // Taking the smaller of the two edges makes an inverted extent 0 instead of wrapping, and 0
    // then fails the size test.
    const std::uint64_t height = std::uint64_t{image->y1} - std::min(image->y0, image->y1);
    if (width != side || height != side)
        refuse("holds a " + sizeText(width, height) + " picture instead of " + sizeText(side, side));
    // Finishing is checked as well as decoding, so an error met only at the end of the stream
    // still refuses the picture.
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        notDecoded(error);
    // The samples are copied into the returned picture, so the image, stream and codec can be
    // released on return.
    return toRgba(*image, side);
}

}  // namespace glyphmill::icns
