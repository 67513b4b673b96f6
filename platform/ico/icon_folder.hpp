#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace glyphmill::ico {

// The sides of a Windows application icon, ascending: 16, 24, 32 and 48 at 100 % and their
// scales up to 250 %, and 256 for the largest views.
extern const std::array<std::uint32_t, 10> kIcoSides;

// The name of the file of a side in a folder of icon pictures: "icon_<side>x<side>.png".
std::string iconFileName(std::uint32_t side);

// Reads the files of kIcoSides present in `folder` and packs them into an icon file, ascending:
// below 256 pixels as bitmaps with their mask, 256 as the PNG file itself. Every present file
// must be a whole PNG of its name's size, and at least one must be there; other files are
// ignored. Throws IcoError or image::ImageError naming the faulty file.
std::vector<std::uint8_t> packIconFolder(const std::filesystem::path& folder);

}  // namespace glyphmill::ico
