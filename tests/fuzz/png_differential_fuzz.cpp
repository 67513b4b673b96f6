// Our PNG reader against libspng, a decoder that shares neither of our paths: every file whose
// image data libspng refuses, ours refuses; every file both read, they read to the same pixels.
// (On the other chunks the two libraries keep rules of their own, so those verdicts are not
// compared.) The fast path for common layouts is checked on its own too, since the general
// reader would hide a fast path that gives up where it should not.
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_check.hpp"
#include "picture_budget.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_fast_decode.hpp"
#include "platform/image/png_reader.hpp"
#include "png_mutator.hpp"
#include "spng_reference.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_PNG_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimsHugePicture(bytes))
        return 0;

    const fuzz::SpngVerdict reference = fuzz::decodeWithSpng(bytes);
    const std::optional<image::Picture>& expected = reference.picture;

    const std::optional<image::Picture> fast = image::decodeCommonPng(bytes);
    if (fast) {
        FUZZ_CHECK(!reference.imageDataRefused, "the fast reader read image data libspng refuses");
        if (expected)
            FUZZ_CHECK(*fast == *expected, "the fast reader's pixels differ from libspng's");
    }
    FUZZ_CHECK(image::commonPngDecodes(bytes) == fast.has_value(),
               "the fast reader's check without pixels and its decode disagree");

    std::optional<image::Picture> read;
    try {
        read = image::decodePng(bytes);
    } catch (const image::ImageError& error) {
        if (error.code() == image::ImageErrorCode::tooLarge)
            return 0;
    }
    if (read) {
        FUZZ_CHECK(!reference.imageDataRefused, "the reader read image data libspng refuses");
        if (expected)
            FUZZ_CHECK(*read == *expected, "the reader's pixels differ from libspng's");
    }
    return 0;
}
