#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "icns_file.hpp"

namespace glyphmill::icns {

// One of the ten files of an iconset folder and the element that carries it.
struct IconSlot {
    const char* filename;
    std::uint32_t pixels;
    ElementType type;
    bool argb;  // packed ARGB planes rather than PNG bytes
};

// In the order the elements are written.
extern const std::array<IconSlot, 10> kIconSlots;

// Reads the standard files present in `folder` and packs them into a container. Every present
// file must be a whole PNG of its slot's size, and at least one must be there; other files are
// ignored. Throws IcnsError or image::ImageError naming the faulty file.
std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder);

struct IconFile {
    std::string filename;
    std::vector<std::uint8_t> png;
};

// The PNG files an iconset folder holds for the container `bytes`, from the ARGB and PNG
// elements and, where those are absent, the legacy 16 and 32 pixel RGB + mask pairs.
// Throws IcnsError naming `file` for malformed input or when no usable icon is found.
std::vector<IconFile> unpackIconset(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

}  // namespace glyphmill::icns
