#include "engine/resizes.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::engine {
namespace {

struct IconSize {
    std::string_view filename;
    std::uint32_t pixels;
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

std::string sideFileName(std::uint32_t side)
{
    const std::string text = std::to_string(side);
    return "icon_" + text + "x" + text + ".png";
}

ResizePlan planResizes(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const std::filesystem::path& sides, const OutputFormats& formats, const Toolset& tools,
                       const DrawnBytes& drawn)
{
    ResizePlan plan;
    // The start order counts the .icns's resizes by their place in kIconSizes; a drawn entry
    // leaves its place out.
    std::vector<std::size_t> resizeOfEntry;
    const auto resize = [&](std::uint32_t pixels, const std::filesystem::path& file) {
        plan.fileOf.emplace(pixels, file);  // the first file of a side serves the other formats
        if (const auto picture = drawn.find(pixels); picture != drawn.end()) {
            plan.drawnFiles.emplace_back(file, &picture->second);
            return false;
        }
        const std::string text = std::to_string(pixels);
        // Its output is a work file: the copies and packings that keep it flush what they keep.
        plan.commands.push_back({tools.resizer.string(),
                                 {"-z", text, text, source.string(), "--out", file.string()},
                                 {std::string(files::kUnflushedOutputVariable) + "=1"},
                                 std::string(kResizerName)});
        return true;
    };
    if (formats.icns)
        for (const IconSize& size : kIconSizes)
            resizeOfEntry.push_back(resize(size.pixels, iconset / size.filename) ? plan.commands.size() - 1
                                                                                 : kIconSizes.size());
    const auto others = [&](const auto& list) {
        for (const std::uint32_t side : list)
            if (!plan.fileOf.contains(side))
                resize(side, sides / sideFileName(side));
    };
    if (formats.ico)
        others(kIcoSides);
    if (formats.hicolor)
        others(kHicolorSides);
    // Each resize is one process reading the same source and writing its own file, up to one per
    // processor at once; the resize tool sizes its own threads for that.
    plan.parallelism = tools.concurrentResizes ? tools.concurrentResizes : threads::availableProcessors();
    // The .icns's resizes start in their own order; the other sides, fewer pixels each, after them.
    if (formats.icns) {
        std::size_t icnsResizes = 0;
        for (const std::size_t entry : kStartOrder)
            if (resizeOfEntry[entry] < kIconSizes.size()) {
                plan.startOrder.push_back(resizeOfEntry[entry]);
                ++icnsResizes;
            }
        for (std::size_t index = icnsResizes; index < plan.commands.size(); ++index)
            plan.startOrder.push_back(index);
    }
    return plan;
}

void writeDrawnFiles(const ResizePlan& plan)
{
    for (const auto& [file, bytes] : plan.drawnFiles)
        files::writeFileAtomically(file, *bytes, files::Durability::inMemory);
}

std::map<std::uint32_t, std::filesystem::path>
resizeForFormats(const std::filesystem::path& source, const std::filesystem::path& iconset,
                 const std::filesystem::path& sides, const OutputFormats& formats, const Toolset& tools,
                 const std::function<void()>& alongside, const DrawnBytes& drawn)
{
    ResizePlan plan = planResizes(source, iconset, sides, formats, tools, drawn);
    writeDrawnFiles(plan);
    runCommands(plan.commands, plan.parallelism, alongside, plan.startOrder);
    return std::move(plan.fileOf);
}

void resizeIntoIconset(const std::filesystem::path& source, const std::filesystem::path& iconset,
                       const Toolset& tools, const std::function<void()>& alongside)
{
    resizeForFormats(source, iconset, iconset, OutputFormats{}, tools, alongside);
}

}  // namespace glyphmill::engine
