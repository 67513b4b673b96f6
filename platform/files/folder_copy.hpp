#pragma once

#include <filesystem>

namespace glyphmill::files {

// Copies the folder `from` with everything in it to `to`, where nothing may exist yet, and
// flushes every file and folder of the copy to the disk. Links are followed; anything that is
// neither a file nor a folder is refused. Throws FileError naming the item that failed; the
// caller removes a half-made copy.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace glyphmill::files
