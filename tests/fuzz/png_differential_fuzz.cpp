// Our PNG reader against libpng: every file libpng refuses, ours refuses; every file libpng
// reads, ours reads to the same pixels. The fast path for common layouts is checked on its own
// too, since the general reader would hide a fast path that gives up where it should not.
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_check.hpp"
#include "libpng_reference.hpp"
#include "picture_budget.hpp"
#include "png_mutator.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_fast_decode.hpp"
#include "platform/image/png_reader.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_PNG_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimsHugePicture(bytes))
        return 0;

    const std::optional<image::Picture> expected = fuzz::decodeWithLibpng(bytes);

    const std::optional<image::Picture> fast = image::decodeCommonPng(bytes);
    if (fast) {
        FUZZ_CHECK(expected, "the fast reader read a file libpng refuses");
        FUZZ_CHECK(*fast == *expected, "the fast reader's pixels differ from libpng's");
    }
    FUZZ_CHECK(image::commonPngDecodes(bytes) == fast.has_value(),
               "the fast reader's check without pixels and its decode disagree");

    std::optional<image::Picture> read;
    try {
        read = image::decodePng(bytes);
    } catch (const image::ImageError& error) {
        // Our limits on decoded size are ours to set; strictness is about what a valid file is.
        if (error.code() == image::ImageErrorCode::tooLarge)
            return 0;
    }
    FUZZ_CHECK(read.has_value() == expected.has_value(),
               read ? "the reader read a file libpng refuses" : "the reader refused a file libpng reads");
    if (read)
        FUZZ_CHECK(*read == *expected, "the reader's pixels differ from libpng's");
    return 0;
}
