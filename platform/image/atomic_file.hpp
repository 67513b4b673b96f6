#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace glyphmill::image {

// Writes `bytes` to `file` so that `file` is either left as it was or holds all of them: the
// bytes go to a fresh temporary file in the same folder, which is then renamed over `file`.
// Throws ImageError(cannotWrite) naming `file`; the temporary file never outlives a failure.
void writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// The process's file-creation mask (umask), read without changing it for good.
unsigned creationMask();

}  // namespace glyphmill::image
