/*
 * Builds an icon whose pixels a test can predict: each picture depends only on its file name and
 * size, so within one run a test can compute it again and compare it with what comes out of the
 * packed icon.
 */
#include "tests/support/icon_fixture.hpp"

#include <functional>

#include "platform/icns/iconset.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {

image::Picture iconFixturePicture(const std::string& filename, std::uint32_t pixels)
{
    // At most 96, so the green value below peaks at 192 + 39 = 231 and never wraps.
    const auto seed = std::uint32_t(std::hash<std::string>{}(filename) % 97);
    image::Picture picture{pixels, pixels, {}};
    picture.rgba.resize(picture.rowBytes() * pixels);
    for (std::uint32_t y = 0; y < pixels; ++y)
        for (std::uint32_t x = 0; x < pixels; ++x) {
            std::uint8_t* p = picture.rgba.data() + (std::size_t{y} * pixels + x) * 4;
            // The red and green-free blue ramps run from 0 to 255 across the side, so `pixels`
            // must be at least 2.
            p[0] = std::uint8_t(x * 255 / (pixels - 1));
            p[1] = std::uint8_t(seed * 2 + (x ^ y) % 40);
            p[2] = std::uint8_t(y * 255 / (pixels - 1));
            p[3] = (x + y) % 5 == 0 ? 0 : (x + y) % 5 == 1 ? 128 : 255;
        }
    return picture;
}

std::filesystem::path writeFixtureIcon(const std::filesystem::path& icns)
{
    // Holds the loose PNG files until packIconset has read them.
    TempFolder folder;
    for (const icns::IconSlot& slot : icns::kIconSlots) {
        const image::Picture picture = iconFixturePicture(slot.filename, slot.pixels);
        writeFile(folder / slot.filename, makeRgbaPng(picture.width, picture.height, picture.rgba));
    }
    writeFile(icns, icns::packIconset(folder.path()));
    return icns;
}

}  // namespace glyphmill::testing
