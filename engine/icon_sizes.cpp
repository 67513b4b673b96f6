#include "engine/icon_sizes.hpp"

#include <array>
#include <string>

#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::engine {
namespace {

struct Entry {
    std::uint32_t points;
    std::uint32_t scale;
};

constexpr std::array<Entry, 10> kShownOrder{{
    {16, 1},
    {16, 2},
    {32, 1},
    {32, 2},
    {128, 1},
    {128, 2},
    {256, 1},
    {256, 2},
    {512, 1},
    {512, 2},
}};

// The iconset's name for the entry: "icon_16x16.png", "icon_16x16@2x.png", …
std::string iconsetFilename(const Entry& entry)
{
    const std::string side = std::to_string(entry.points);
    return "icon_" + side + "x" + side + (entry.scale == 2 ? "@2x" : "") + ".png";
}

}  // namespace

std::vector<IconSize> readIconSizes(const std::filesystem::path& at)
{
    // The same reading as unpacking the icon into an iconset: each file from its own element, or
    // from the older elements of its size where that is missing.
    const std::vector<icns::IconFile> files = icns::unpackIconset(icns::readContainerFile(at), at);
    std::vector<IconSize> sizes;
    sizes.reserve(kShownOrder.size());
    for (const Entry& entry : kShownOrder) {
        const std::string name = iconsetFilename(entry);
        for (const icns::IconFile& file : files) {
            if (file.filename == name) {
                sizes.push_back({entry.points, entry.scale, image::decodePng(file.png, at / name)});
                break;
            }
        }
    }
    return sizes;
}

}  // namespace glyphmill::engine
