#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::engine {

// One of the pictures an icon holds: its size in points, the pixels per point it is drawn at
// (1, or 2 for the @2x entries) and its pixels, which measure points × scale on each side.
struct IconSize {
    std::uint32_t points = 0;
    std::uint32_t scale = 1;
    image::Picture picture;

    std::uint32_t pixels() const { return points * scale; }
    bool operator==(const IconSize&) const = default;
};

// The pictures of the .icns file `at`, decoded from its own elements, so they are what the file
// ships: one for each of the ten sizes the file holds, smallest first and each size's @2x right
// after it ("16 × 16", "16 × 16 @2x", "32 × 32", …). Throws icns::IcnsError or image::ImageError
// when the file cannot be read or does not hold a well-formed icon.
std::vector<IconSize> readIconSizes(const std::filesystem::path& at);

}  // namespace glyphmill::engine
