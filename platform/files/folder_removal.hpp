#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace glyphmill::files {

// Removes the folder `folder` with everything in it, never following a link, its files on a
// few threads at once: freeing a file's data costs the file system far more than reading a
// folder, and such removals overlap. A link where the folder was is removed, not what it
// points to. Best effort: what cannot be removed stays. Meant for a folder of this process's
// own, which nobody else writes into meanwhile.
void removeFolder(const std::filesystem::path& folder) noexcept;

// The same for the item `name` in the folder open as `parentFd`, wherever that folder is now.
void removeFolderAt(int parentFd, const std::string& name) noexcept;

// Removes everything inside the folder open as `folderFd`, but its own entry named `keep`.
void removeFolderContents(int folderFd, std::string_view keep) noexcept;

}  // namespace glyphmill::files
