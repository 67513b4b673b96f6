// The PNG reader and the chunk walks beside it, on any bytes. A picture it returns must
// be whole and survive our own writer unchanged, and the check that the file decodes must agree.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "picture_budget.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "png_mutator.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_PNG_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimsHugePicture(bytes))
        return 0;

    const auto colourChunks = image::validColourChunks(bytes);
    try {
        image::checkPngChunks(bytes, "fuzz.png");
    } catch (const image::ImageError&) {
    }

    // The check that builds no pixels must judge every file as decoding does, to the same message.
    std::string checked = "read";
    try {
        image::checkPngDecodes(bytes, "fuzz.png");
    } catch (const image::ImageError& error) {
        checked = error.what();
    }

    image::Picture picture;
    try {
        picture = image::decodePng(bytes, "fuzz.png");
    } catch (const image::ImageError& error) {
        FUZZ_CHECK(checked == error.what(), "the check and decoding judge the file differently");
        return 0;
    }
    FUZZ_CHECK(checked == "read", "the check refuses a file that decodes");
    const image::PngHeader header = image::readPngHeader(bytes);
    FUZZ_CHECK(picture.width == header.width && picture.height == header.height, "size differs from the header");
    FUZZ_CHECK(picture.rgba.size() == picture.rowBytes() * picture.height, "pixel buffer of the wrong size");

    const auto encoded = image::encodePng(picture, colourChunks);
    FUZZ_CHECK(image::decodePng(encoded) == picture, "our own file of the picture reads back different");
    return 0;
}
