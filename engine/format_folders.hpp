#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace glyphmill::engine {

// The file of each side a generation resized (see resizeForFormats).
using SideFiles = std::map<std::uint32_t, std::filesystem::path>;

// Gives each of `sides` a second name in the work folder `folder`, at `nameOf(side)`, made with
// its folders: a link to the one resized file wherever the file system allows, else a copy, so
// a folder made for one format never makes a picture twice. Throws files::FileError naming the
// item in `folder` that could not be made, for the caller to tell as the work folder's failure.
void gatherSides(const SideFiles& files, std::span<const std::uint32_t> sides, const std::filesystem::path& folder,
                 std::filesystem::path (*nameOf)(std::uint32_t side, const std::string& baseName),
                 const std::string& baseName);

// Where the icon theme keeps an application's picture of `side`, relative to the theme's parent:
// hicolor/<side>x<side>/apps/<baseName>.png.
std::filesystem::path hicolorFile(std::uint32_t side, const std::string& baseName);

// The icon theme's files of a name, in ascending order of side.
std::vector<std::filesystem::path> hicolorFiles(const std::string& baseName);

}  // namespace glyphmill::engine
