#pragma once

#include <filesystem>

namespace glyphmill::files {

// Copies the folder `from` with everything in it to `to`, where nothing may exist yet, and
// flushes every file and folder of the copy to the disk. Links are followed; anything that is
// neither a file nor a folder is refused. Throws FileError naming the item that failed; the
// caller removes a half-made copy.
//
// A file that sits in `from` itself (not reached through a link) gets a second name in `to`
// instead of a second copy wherever the file system allows, so until `from` is removed both
// names are the one file: meant for a `from` that is left as it is and removed after, such as
// a work folder.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace glyphmill::files
