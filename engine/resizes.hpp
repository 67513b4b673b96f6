#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/output_formats.hpp"
#include "engine/parallel_commands.hpp"
#include "engine/toolset.hpp"

namespace glyphmill::engine {

// The PNG bytes of pictures drawn by hand, by side (see readDrawnPicture).
using DrawnBytes = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// Writes the pictures `formats` need of `source`, one run of the resizer per file, as many at a
// time as `tools` allows, while `alongside` runs on the calling thread: the .icns's ten files into
// the folder `iconset` (equal sizes there are separate files, each resized from the full source),
// and every other side once into the folder `sides`, as icon_<N>x<N>.png. A side in `drawn` is
// not resized: its bytes are written to each of its files instead, before anything starts.
// Returns the file that holds each side, so no side is made twice. Throws the earliest failure,
// `alongside`'s before any resize's, and returns or throws only once no resize is left running
// (see runCommands).
std::map<std::uint32_t, std::filesystem::path>
resizeForFormats(const std::filesystem::path& source, const std::filesystem::path& iconset,
                 const std::filesystem::path& sides, const OutputFormats& formats, const Toolset& tools,
                 const std::function<void()>& alongside, const DrawnBytes& drawn = {});

// The runs resizeForFormats makes and the drawn files it writes, without doing either: for a
// caller that adds the runs to a run of its own (see CommandBatch) and writes the drawn files
// first (writeDrawnFiles). How many runs there are, how many may run at once and the order they
// start in depend only on `formats`, `tools` and which sides are drawn.
struct ResizePlan {
    std::vector<Command> commands;
    std::map<std::uint32_t, std::filesystem::path> fileOf;
    std::size_t parallelism;
    std::vector<std::size_t> startOrder;
    std::vector<std::pair<std::filesystem::path, const std::vector<std::uint8_t>*>> drawnFiles;
};
ResizePlan planResizes(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const std::filesystem::path& sides, const OutputFormats& formats, const Toolset& tools,
                       const DrawnBytes& drawn);
// A work file like a resize's for each drawn side; the copies and packings that keep it flush it.
void writeDrawnFiles(const ResizePlan& plan);

// The .icns's ten files alone, into `iconset`.
void resizeIntoIconset(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const Toolset& tools, const std::function<void()>& alongside);

// The name of a side's file in a folder the packer makes a .ico of: icon_<N>x<N>.png.
std::string sideFileName(std::uint32_t side);

}  // namespace glyphmill::engine
