#pragma once

#include <vector>

namespace glyphmill::files {

// Closes `fds` a little later, on a thread of its own, and returns at once. Freeing the blocks of
// a removed file happens when its last descriptor closes, and on ext4 that takes about a third
// of a millisecond per file, where the unlink itself, with the file held open, takes a few
// microseconds: so a removal can take the names away now and leave the freeing to this. Where
// no thread can be had, they are closed here and now. Whatever is still pending when the process
// ends is closed by the system.
void closeLater(std::vector<int> fds) noexcept;

}  // namespace glyphmill::files
