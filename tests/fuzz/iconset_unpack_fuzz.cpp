// Unpacking an icon file into the files of an iconset folder, on any bytes. Every file it gives
// is one of the standard names, once, and a PNG that reads whole at its slot's size.
#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "icns_mutator.hpp"
#include "platform/icns/icns_error.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_reader.hpp"

using namespace glyphmill;

GLYPHMILL_FUZZ_ICNS_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<icns::IconFile> files;
    try {
        files = icns::unpackIconset(std::span<const std::uint8_t>(data, size), "fuzz.icns");
    } catch (const icns::IcnsError&) {
        return 0;
    }
    FUZZ_CHECK(!files.empty(), "unpacking succeeded with no file");
    std::set<std::string> names;
    for (const icns::IconFile& file : files) {
        const auto slot = std::find_if(icns::kIconSlots.begin(), icns::kIconSlots.end(),
                                       [&](const icns::IconSlot& s) { return file.filename == s.filename; });
        FUZZ_CHECK(slot != icns::kIconSlots.end(), "a file outside the standard names");
        FUZZ_CHECK(names.insert(file.filename).second, "the same file twice");
        image::Picture picture;
        try {
            picture = image::decodePng(file.png);
        } catch (const image::ImageError&) {
            FUZZ_CHECK(false, "an unpacked file does not read as a PNG");
        }
        FUZZ_CHECK(picture.width == slot->pixels && picture.height == slot->pixels,
                   "an unpacked file of the wrong size");
    }
    return 0;
}
