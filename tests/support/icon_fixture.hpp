#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/image/picture.hpp"

namespace glyphmill::testing {

// The picture the fixture icon holds in its iconset file `filename` ("icon_16x16@2x.png"):
// `pixels` on each side, different for each of the ten files even where two have the same size,
// with opaque, half-transparent and fully transparent pixels.
image::Picture iconFixturePicture(const std::string& filename, std::uint32_t pixels);

// Packs the ten fixture pictures into an .icns file at `icns` with the packer of the iconutil
// tool (which keeps the 16 and 32 pixel files as ARGB elements); returns `icns`.
std::filesystem::path writeFixtureIcon(const std::filesystem::path& icns);

}  // namespace glyphmill::testing
