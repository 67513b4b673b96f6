#pragma once

#include <filesystem>
#include <span>

#include "platform/icns/iconset.hpp"

namespace glyphmill::iconutil {

// Puts `files` into `folder` so that a failure leaves no half-made folder behind: a new folder
// is made under a hidden name beside it and renamed into place once complete; in an existing
// folder, which keeps its other files, all of ours are written before the first replaces its
// namesake. Throws files::FileError naming the user's folder or file, never a hidden one.
void writeIconsetFolder(const std::filesystem::path& folder, std::span<const icns::IconFile> files);

}  // namespace glyphmill::iconutil
