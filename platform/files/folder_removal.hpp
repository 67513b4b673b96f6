#pragma once

#include <filesystem>

namespace glyphmill::files {

// Removes the folder `folder` with everything in it, never following a link, its files on a
// few threads at once: freeing a file's data costs the file system far more than reading a
// folder, and such removals overlap. A link where the folder was is removed, not what it
// points to. Best effort: what cannot be removed stays. Meant for a folder of this process's
// own, which nobody else writes into meanwhile.
void removeFolder(const std::filesystem::path& folder) noexcept;

}  // namespace glyphmill::files
