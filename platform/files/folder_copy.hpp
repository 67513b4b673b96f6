#pragma once

#include <filesystem>

namespace glyphmill::files {

// Copies the folder `from` with everything in it to `to`, where nothing may exist yet, and
// flushes every file and folder of the copy to the disk. Links are followed; anything that is
// neither a file nor a folder is refused. Throws FileError naming the item that failed; the
// caller removes a half-made copy.
//
// Every file of the copy is a file of its own, whose blocks the file system may share with the
// original until either is written (a reflink) but never a second name of it: changing the mode
// or the bytes of one leaves the other as it was.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace glyphmill::files
