// The .ico reader on any bytes. Every entry it accepts is a whole picture, and the pictures
// survive our writer: packed again as bitmaps, they read back the same.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/ico/dib.hpp"
#include "platform/ico/ico_error.hpp"
#include "platform/ico/ico_file.hpp"

using namespace glyphmill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<ico::Entry> entries;
    try {
        entries = ico::readIco(std::span<const std::uint8_t>(data, size), "fuzz.ico");
    } catch (const ico::IcoError&) {
        // A refused file is a normal outcome, but an exception of another type escapes and ends
        // the run.
        return 0;
    }
    FUZZ_CHECK(!entries.empty(), "an icon of no entries was accepted");

    // The two vectors grow together, so index i means the same picture in both.
    std::vector<std::vector<std::uint8_t>> bitmaps;
    std::vector<image::Picture> pictures;
    for (const ico::Entry& entry : entries) {
        const image::Picture& picture = entry.picture;
        FUZZ_CHECK(picture.width > 0 && picture.height > 0, "an entry of no pixels");
        FUZZ_CHECK(picture.rgba.size() == picture.rowBytes() * picture.height, "pixels do not fill the picture");
        // Larger pictures get only the checks above and sit out the round trip, as an .ico
        // directory entry cannot state a side over 256.
        if (picture.width <= 256 && picture.height <= 256) {
            bitmaps.push_back(ico::encodeDib(picture));
            pictures.push_back(picture);
        }
    }
    // Reached when every accepted entry was over that limit, which leaves nothing to pack.
    if (pictures.empty())
        return 0;
    std::vector<ico::StoredEntry> stored;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        stored.push_back({pictures[i].width, pictures[i].height, 32, bitmaps[i]});
    // Entries must come back in the order they were stored, since they are compared by index.
    const std::vector<ico::Entry> again = ico::readIco(ico::writeIco(stored), "written.ico");
    // Checked first, because the loop below indexes pictures by again's size.
    FUZZ_CHECK(again.size() == pictures.size(), "our own file holds another number of entries");
    for (std::size_t i = 0; i < again.size(); ++i)
        FUZZ_CHECK(again[i].picture == pictures[i], "our own file of the pictures reads back different");
    return 0;
}
