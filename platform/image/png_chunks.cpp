/*
 * Inspects a PNG file chunk by chunk without decoding its pixels. validColourChunks copies out the
 * colour chunks that pass their checks, while checkPngChunks throws on a broken structure. Both
 * give walkChunks a callback that returns false to end the walk early. The helpers above them
 * judge the contents of iCCP and cHRM chunks.
 */
#include "png_chunks.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "image_error.hpp"
#include "png_format.hpp"

namespace glyphmill::image {
using pngformat::isType;
using pngformat::Walk;
using pngformat::walkChunks;

namespace {

// An embedded profile may inflate to this much; readers refuse larger ones.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;
// After this fixed header come a 4-byte tag count and then the tag table.
constexpr std::size_t kProfileHeaderBytes = 128;
// A tag entry is a signature, an offset and a length, 4 bytes each.
constexpr std::size_t kTagEntryBytes = 12;

bool isSignature(const std::uint8_t* at, const char* name)
{
    return std::memcmp(at, name, 4) == 0;
}

// What libpng holds an embedded profile of an RGB picture to before using it.
bool isUsableRgbProfile(std::span<const std::uint8_t> profile)
{
    // The size test comes first: it puts the fixed offsets read below, up to the tag count at 128,
    // inside the profile. The profile's first word must state its exact size.
    if (profile.size() < kProfileHeaderBytes + 4 || bigEndian32(profile.data()) != profile.size())
        return false;
    const std::uint8_t* p = profile.data();
    if (p[8] > 3 && profile.size() % 4 != 0)  // version 4 profiles come in whole words
        return false;
    // Offset 64 holds the rendering intent, 36 the ICC file signature and 16 the colour space of
    // the data.
    if (bigEndian32(p + 64) >= 0xffff || !isSignature(p + 36, "acsp") || !isSignature(p + 16, "RGB "))
        return false;
    // Offset 12 is the profile class; abstract and device link profiles do not describe the
    // colours of a picture.
    if (isSignature(p + 12, "abst") || isSignature(p + 12, "link"))
        return false;
    // Offset 20 is the connection space, the one the profile converts to.
    if (!isSignature(p + 20, "XYZ ") && !isSignature(p + 20, "Lab "))
        return false;
    // Held in 64 bits so that a huge count cannot wrap in the product below. Ten tags need 128 + 4
    // + 120 = 252 bytes.
    const std::uint64_t tags = bigEndian32(p + kProfileHeaderBytes);
    if (kProfileHeaderBytes + 4 + tags * kTagEntryBytes > profile.size())
        return false;
    for (std::uint64_t i = 0; i < tags; ++i) {
        const std::uint8_t* entry = p + kProfileHeaderBytes + 4 + i * kTagEntryBytes;
        const std::uint64_t start = bigEndian32(entry + 4);
        const std::uint64_t length = bigEndian32(entry + 8);
        // The length is compared with what is left after `start`, which the first test keeps from
        // going below zero. In a profile of 1000 bytes, a start of 900 and a length of 200 fail,
        // as 200 > 100.
        if (start > profile.size() || length > profile.size() - start)
            return false;
    }
    return true;
}

// iCCP: a name of 1 to 79 bytes, a zero, compression method 0, then the zlib-compressed profile.
bool isValidIccp(std::span<const std::uint8_t> data)
{
    // 80 bytes cover the longest name and its zero; with no zero among them the name is too long
    // or unfinished.
    const auto* nul =
        static_cast<const std::uint8_t*>(std::memchr(data.data(), 0, std::min<std::size_t>(data.size(), 80)));
    if (nul == nullptr || nul == data.data())
        return false;
    // Skips the zero and the method byte: for a 4-byte name the zero is at 4, the method at 5 and
    // the stream at 6.
    const std::size_t compressedAt = static_cast<std::size_t>(nul - data.data()) + 2;
    if (compressedAt > data.size() || data[compressedAt - 1] != 0)
        return false;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        return false;
    // The buffer's size is the limit: a profile that does not fit makes the inflate fail.
    std::vector<std::uint8_t> profile(kMaxProfileBytes);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), data.data() + compressedAt, data.size() - compressedAt,
                                      profile.data(), profile.size(), &consumed, &produced) != LIBDEFLATE_SUCCESS ||
        consumed != data.size() - compressedAt)
        return false;  // damaged, larger than allowed, or followed by stray bytes
    // Cut to the real length, because isUsableRgbProfile compares the size with the one the
    // profile states.
    profile.resize(produced);
    return isUsableRgbProfile(profile);
}

// cHRM: the white point and the three primaries, x and y each, in units of 1/100000.
bool isValidChromaticity(std::span<const std::uint8_t> data)
{
    if (data.size() != 32)
        return false;
    // The x values lie at offsets 0, 8, 16 and 24, the y values at 4, 12, 20 and 28; an x may be
    // 0.
    for (std::size_t i = 0; i < 32; i += 4) {
        const std::uint32_t value = bigEndian32(data.data() + i);
        if (value > 0x7fffffffu || (i % 8 == 4 && value == 0))  // a y of 0 describes no colour
            return false;
    }
    return true;
}

}  // namespace

std::vector<PngChunk> validColourChunks(std::span<const std::uint8_t> png)
{
    std::vector<PngChunk> found;
    // A flag goes up when a chunk passes its check, so an invalid gAMA does not keep out a later
    // valid one. sRGB and iCCP share haveProfile, so at most one of the two is kept.
    bool haveGamma = false, haveChromaticity = false, haveProfile = false;
    walkChunks(png, false, [&](const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length) {
        if (isType(type, "IDAT") || isType(type, "PLTE"))
            return false;
        // A chunk whose checksum fails is passed over, as if it were not there.
        if (libdeflate_crc32(0, type, std::size_t{length} + 4) != bigEndian32(data + length))
            return true;
        const std::span<const std::uint8_t> body(data, length);
        bool keep = false;
        if (isType(type, "gAMA") && !haveGamma) {
            // libpng ignores a gamma outside 0.00016 to 6250 (in units of 1/100000).
            keep = haveGamma = length == 4 && bigEndian32(data) >= 16 && bigEndian32(data) <= 625000000;
        } else if (isType(type, "cHRM") && !haveChromaticity) {
            keep = haveChromaticity = isValidChromaticity(body);
        } else if (isType(type, "sRGB") && !haveProfile) {
            // The length is tested before the data is read; sRGB is a single byte holding a
            // rendering intent from 0 to 3.
            keep = haveProfile = length == 1 && data[0] <= 3;
        } else if (isType(type, "iCCP") && !haveProfile) {
            keep = haveProfile = isValidIccp(body);
        }
        if (keep) {
            PngChunk chunk;
            std::memcpy(chunk.type.data(), type, 4);
            chunk.data.assign(data, data + length);
            found.push_back(std::move(chunk));
        }
        return true;
    });
    // The result of the walk is not looked at here, so the chunks gathered before it ended are
    // returned either way.
    return found;
}

void checkPngChunks(std::span<const std::uint8_t> png, const std::filesystem::path& file)
{
    // Counts the chunks seen; still 0 after the walk if the callback was not called.
    std::size_t index = 0;
    bool sawData = false;
    bool sawEnd = false;
    std::string fault;
    const Walk walk = walkChunks(png, true, [&](const std::uint8_t* type, const std::uint8_t*, std::uint32_t length) {
        if (index++ == 0 && !(isType(type, "IHDR") && length == 13)) {
            fault = "first chunk is not IHDR";
            return false;
        }
        if (isType(type, "IDAT"))
            sawData = true;
        if (isType(type, "IEND")) {
            sawEnd = true;
            // Ending here leaves whatever follows IEND unexamined.
            return false;
        }
        return true;
    });
    // The order of these tests picks the error: a missing signature means the file is no PNG,
    // other faults of the walk count as damage, and the callback's own fault comes after them.
    if (!walk.fault.empty() && index == 0 && walk.fault == pngformat::kNoSignature)
        throw ImageError(ImageErrorCode::notPng, file);
    if (!walk.fault.empty())
        throw ImageError(ImageErrorCode::corrupt, file, walk.fault);
    if (!fault.empty())
        throw ImageError(ImageErrorCode::badHeader, file, fault);
    // Tested before the image data, so a file lacking both is reported as having no IEND.
    if (!sawEnd)
        throw ImageError(ImageErrorCode::corrupt, file, "no IEND chunk");
    if (!sawData)
        throw ImageError(ImageErrorCode::corrupt, file, "no image data");
}

}  // namespace glyphmill::image
