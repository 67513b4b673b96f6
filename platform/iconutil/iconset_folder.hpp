#pragma once

#include <filesystem>
#include <span>

#include "platform/icns/iconset.hpp"

namespace glyphmill::iconutil {

// Puts `files` into `folder` so that a failure leaves no half-made folder behind: they are
// written into a fresh temporary folder beside it, which is then renamed to `folder`. An
// existing folder keeps its other files; each of ours replaces its namesake by a rename.
// Throws image::ImageError(cannotWrite) naming the path that failed.
void writeIconsetFolder(const std::filesystem::path& folder, std::span<const icns::IconFile> files);

}  // namespace glyphmill::iconutil
