/*
 * Converts between interleaved RGBA pictures and the packed channel planes of icon elements. Both
 * readers start from a picture filled with 0xff, let unpackPlanes fill one channel after another
 * while a shared offset moves through the stream, then check what is left of the payload. The ARGB
 * reader tolerates one zero byte there, the legacy reader nothing. Any mismatch is thrown as a
 * badElement error.
 */
#include "pixel_forms.hpp"

#include <cstring>
#include <string>

#include "icns_error.hpp"
#include "packbits.hpp"

namespace glyphmill::icns {
namespace {

constexpr std::uint8_t kArgbTag[4] = {'A', 'R', 'G', 'B'};
constexpr std::uint8_t kLargeRgbPrefix[4] = {0, 0, 0, 0};

// The element types that carry each form, for messages that name the element.
struct FormNames {
    const char* colour;
    const char* mask;
};

const char* argbName(std::uint32_t side)
{
    // Any side other than 16 gets the name for 32, so callers must pass one of these two.
    return side == 16 ? "\"ic04\"" : "\"ic05\"";
}

FormNames legacyNames(std::uint32_t side)
{
    switch (side) {
    case 16: return {"\"is32\"", "\"s8mk\""};
    case 32: return {"\"il32\"", "\"l8mk\""};
    case 128: return {"\"it32\"", "\"t8mk\""};
    // Other sides are not refused here; they only get general words in place of element names in
    // the messages.
    default: return {"RGB", "mask"};
    }
}

// Unpacks `channels.size()` consecutive planes into the given channels of an RGBA picture.
void unpackPlanes(std::span<const std::uint8_t> stream, std::size_t& offset, std::span<const int> channels,
                  image::Picture& picture, const std::filesystem::path& file, const char* element)
{
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    // One buffer serves every channel in turn, as unpack fills it completely or fails.
    std::vector<std::uint8_t> plane(pixels);
    for (const int channel : channels) {
        // Each call resumes where the last plane ended, so the order of `channels` must be the
        // order of the planes in the stream. The plane's size tells unpack when to stop.
        if (!unpack(stream, offset, plane))
            throw IcnsError(IcnsErrorCode::badElement, file,
                            std::string("element ") + element + " does not unpack to a " +
                                std::to_string(picture.width) + "x" + std::to_string(picture.height) + " picture");
        // Spreads the plane over every fourth byte: with channel 3, pixel 2 lands at byte 11. The
        // index runs across row ends, so the picture's rows must lie back to back.
        for (std::size_t i = 0; i < pixels; ++i)
            picture.rgba[i * 4 + static_cast<std::size_t>(channel)] = plane[i];
    }
}

image::Picture blankPicture(std::uint32_t side)
{
    image::Picture picture;
    picture.width = side;
    picture.height = side;
    // Filling with 0xff also sets alpha to opaque, which unpackLegacy relies on when there is no
    // mask.
    picture.rgba.assign(picture.rowBytes() * side, 0xff);
    return picture;
}

}  // namespace

std::vector<std::uint8_t> packArgb(const image::Picture& picture)
{
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    std::vector<std::uint8_t> out(std::begin(kArgbTag), std::end(kArgbTag));
    std::vector<std::uint8_t> plane(pixels);
    // Alpha is channel 3 of the picture but comes first in the stream. unpackArgb lists its
    // channels in the same order, and the two must change together.
    for (const int channel : {3, 0, 1, 2}) {
        for (std::size_t i = 0; i < pixels; ++i)
            plane[i] = picture.rgba[i * 4 + static_cast<std::size_t>(channel)];
        appendPacked(out, plane);
    }
    out.push_back(0x00);
    return out;
}

image::Picture unpackArgb(std::span<const std::uint8_t> payload, std::uint32_t side,
                          const std::filesystem::path& file)
{
    const std::string element = argbName(side);
    if (payload.size() < 4 || std::memcmp(payload.data(), kArgbTag, 4) != 0)
        throw IcnsError(IcnsErrorCode::badElement, file, "element " + element + " does not start with \"ARGB\"");
    image::Picture picture = blankPicture(side);
    std::size_t offset = 4;
    constexpr int kChannels[] = {3, 0, 1, 2};
    unpackPlanes(payload, offset, kChannels, picture, file, element.c_str());
    // unpack never moves the offset past the payload, so this cannot wrap.
    const std::size_t rest = payload.size() - offset;
    // A single 0x00 left over is the pad byte and passes. A single byte of another value, or two
    // bytes of any value, is refused.
    if (rest > 1 || (rest == 1 && payload[offset] != 0x00))
        throw IcnsError(IcnsErrorCode::badElement, file,
                        "element " + element + " has " + std::to_string(rest) + " bytes beyond its picture");
    return picture;
}

image::Picture unpackLegacy(std::span<const std::uint8_t> rgbPayload,
                            std::optional<std::span<const std::uint8_t>> maskPayload, std::uint32_t side,
                            const std::filesystem::path& file)
{
    const FormNames names = legacyNames(side);
    image::Picture picture = blankPicture(side);
    std::size_t offset = 0;
    // The other sides have no prefix: their first byte is already a control byte.
    if (side == 128) {
        if (rgbPayload.size() < 4 || std::memcmp(rgbPayload.data(), kLargeRgbPrefix, 4) != 0)
            throw IcnsError(IcnsErrorCode::badElement, file,
                            std::string("element ") + names.colour + " does not start with four zero bytes");
        offset = 4;
    }
    constexpr int kChannels[] = {0, 1, 2};
    unpackPlanes(rgbPayload, offset, kChannels, picture, file, names.colour);
    // The red, green and blue planes must use up the payload exactly; even one trailing zero byte
    // is refused here, unlike in the ARGB form.
    if (offset != rgbPayload.size())
        throw IcnsError(IcnsErrorCode::badElement, file,
                        std::string("element ") + names.colour + " has " +
                            std::to_string(rgbPayload.size() - offset) + " bytes beyond its picture");
    if (maskPayload) {
        const std::size_t pixels = std::size_t{side} * side;
        // The mask is not packed, so its length is known beforehand: 256 bytes for side 16, 16384
        // for side 128. Checking it first keeps the loop below within the span.
        if (maskPayload->size() != pixels)
            throw IcnsError(IcnsErrorCode::badElement, file,
                            std::string("element ") + names.mask + " holds " + std::to_string(maskPayload->size()) +
                                " bytes instead of " + std::to_string(pixels));
        for (std::size_t i = 0; i < pixels; ++i)
            picture.rgba[i * 4 + 3] = (*maskPayload)[i];
    }
    return picture;
}

}  // namespace glyphmill::icns
