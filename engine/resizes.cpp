#include "engine/resizes.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parallel_commands.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::engine {
namespace {

struct IconSize {
    std::string_view filename;
    std::int64_t pixels;
};

// Started in this order, which also ranks their failures; equal sizes are separate files, each
// resized from the full source.
constexpr std::array<IconSize, 10> kIconSizes{{
    {"icon_16x16.png", 16},
    {"icon_16x16@2x.png", 32},
    {"icon_32x32.png", 32},
    {"icon_32x32@2x.png", 64},
    {"icon_128x128.png", 128},
    {"icon_128x128@2x.png", 256},
    {"icon_256x256.png", 256},
    {"icon_256x256@2x.png", 512},
    {"icon_512x512.png", 512},
    {"icon_512x512@2x.png", 1024},
}};

// When all start at once, they are started one after another all the same, a fraction of a
// millisecond apart: the ones that decode, shrink and compress the most go first, the same-size
// copy, which only proves the source and copies its data, after them.
constexpr std::array<std::size_t, kIconSizes.size()> kStartOrder{7, 8, 5, 6, 9, 4, 3, 1, 2, 0};

}  // namespace

void resizeIntoIconset(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const Toolset& tools, const std::function<void()>& alongside)
{
    std::vector<Command> resizes;
    resizes.reserve(kIconSizes.size());
    for (const IconSize& size : kIconSizes) {
        const std::string pixels = std::to_string(size.pixels);
        resizes.push_back({tools.resizer.string(),
                           {"-z", pixels, pixels, source.string(), "--out", (iconset / size.filename).string()}});
    }
    // Each resize is one process reading the same source and writing its own file, up to one per
    // processor at once; the resize tool sizes its own threads for that.
    const std::size_t parallelism = tools.concurrentResizes ? tools.concurrentResizes : threads::availableProcessors();
    runCommands(resizes, parallelism, alongside, kStartOrder);
}

}  // namespace glyphmill::engine
