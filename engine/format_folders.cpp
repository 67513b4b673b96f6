#include "engine/format_folders.hpp"

#include <system_error>

#include "engine/output_formats.hpp"

namespace glyphmill::engine {
namespace fs = std::filesystem;

void gatherSides(const SideFiles& files, std::span<const std::uint32_t> sides, const fs::path& folder,
                 fs::path (*nameOf)(std::uint32_t side, const std::string& baseName), const std::string& baseName)
{
    for (const std::uint32_t side : sides) {
        const fs::path to = folder / nameOf(side, baseName);
        fs::create_directories(to.parent_path());
        const fs::path& from = files.at(side);
        std::error_code linkFailure;
        fs::create_hard_link(from, to, linkFailure);
        if (linkFailure)
            fs::copy_file(from, to);
    }
}

fs::path hicolorFile(std::uint32_t side, const std::string& baseName)
{
    const std::string text = std::to_string(side);
    return fs::path("hicolor") / (text + "x" + text) / "apps" / (baseName + ".png");
}

std::vector<fs::path> hicolorFiles(const std::string& baseName)
{
    std::vector<fs::path> files;
    for (const std::uint32_t side : kHicolorSides)
        files.push_back(hicolorFile(side, baseName));
    return files;
}

}  // namespace glyphmill::engine
