#include "spng_reference.hpp"

#include <spng.h>

#include <memory>
#include <vector>

namespace glyphmill::fuzz {
namespace {

bool isAboutImageData(int error)
{
    switch (error) {
    case SPNG_EIDAT_TOO_SHORT:
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER: return true;
    default: return false;
    }
}

// libpng's scaling of a 16-bit sample to 8 bits, which our reader uses.
std::uint8_t scaled(std::uint16_t value)
{
    return static_cast<std::uint8_t>((value * 255u + 32895u) >> 16);
}

}  // namespace

SpngVerdict decodeWithSpng(std::span<const std::uint8_t> png)
{
    SpngVerdict verdict;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), &spng_ctx_free);
    if (!context)
        return verdict;
    spng_ctx* ctx = context.get();
    // A damaged ancillary chunk is passed over, as libpng passes over it before the image data.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_image_limits(ctx, 0x7fffffff, 0x7fffffff);
    // No chunk can be longer than the file: a length claiming more would otherwise have libspng
    // ask for that much memory before it finds the file too short.
    spng_set_chunk_limits(ctx, png.size(), std::size_t{64} << 20);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr header{};
    if ((verdict.error = spng_get_ihdr(ctx, &header)) != 0)
        return verdict;
    std::size_t size = 0;
    if ((verdict.error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &size)) != 0)
        return verdict;
    std::vector<std::uint16_t> wide(size / 2);
    verdict.error = spng_decode_image(ctx, wide.data(), size, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS);
    // What follows the image data is read too: data past it, or out of place, is a fault of it.
    if (verdict.error == 0)
        verdict.error = spng_decode_chunks(ctx);
    if (verdict.error != 0) {
        verdict.imageDataRefused = isAboutImageData(verdict.error);
        return verdict;
    }
    image::Picture picture;
    picture.width = header.width;
    picture.height = header.height;
    picture.rgba.resize(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i)
        picture.rgba[i] = scaled(wide[i]);
    verdict.picture = std::move(picture);
    return verdict;
}

}  // namespace glyphmill::fuzz
