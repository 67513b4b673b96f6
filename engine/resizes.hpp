#pragma once

#include <filesystem>
#include <functional>

#include "engine/toolset.hpp"

namespace glyphmill::engine {

// Writes the icon's ten sizes of `source` into the folder `iconset`, one run of the resizer per
// size, as many at a time as `tools` allows, while `alongside` runs on the calling thread.
// Throws the earliest failure, `alongside`'s before any resize's, and returns or throws only
// once no resize is left running (see runCommands).
void resizeIntoIconset(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const Toolset& tools, const std::function<void()>& alongside);

}  // namespace glyphmill::engine
