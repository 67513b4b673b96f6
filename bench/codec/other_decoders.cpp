/*
 * Decodes whole PNG files from memory to tightly packed RGBA8, through libpng's simplified
 * interface and, where built in, spng. Both size the output from the header before decoding and
 * throw on failure.
 */
#include "other_decoders.hpp"

#include <png.h>
#ifdef GLYPHMILL_HAVE_SPNG
#include <spng.h>
#endif

#include <memory>
#include <stdexcept>

namespace glyphmill::bench {

std::vector<std::uint8_t> decodeWithLibpng(std::span<const std::uint8_t> png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw std::runtime_error(image.message);
    // Replaces the format found in the file, so libpng converts to RGBA. It must come before
    // PNG_IMAGE_SIZE, which depends on it: 4 by 3 pixels take 48 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    return out;
}

#ifdef GLYPHMILL_HAVE_SPNG
std::vector<std::uint8_t> decodeWithSpng(std::span<const std::uint8_t> png)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), &spng_ctx_free);
    if (!context || spng_set_png_buffer(context.get(), png.data(), png.size()) != 0)
        throw std::runtime_error("spng cannot start");
    std::size_t size = 0;
    if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0)
        throw std::runtime_error("spng cannot size the picture");
    std::vector<std::uint8_t> out(size);
    // SPNG_DECODE_TRNS applies a tRNS chunk to alpha, which spng otherwise leaves out.
    if (spng_decode_image(context.get(), out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        throw std::runtime_error("spng cannot decode");
    return out;
}
#endif

}  // namespace glyphmill::bench
