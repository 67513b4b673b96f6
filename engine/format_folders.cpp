/*
 * Lays out already resized pictures under the names a format expects, sharing each file's data
 * through a hard link where possible; the hicolor functions supply one such naming.
 */
#include "engine/format_folders.hpp"

#include <system_error>

#include "engine/output_formats.hpp"
#include "platform/files/file_error.hpp"

namespace glyphmill::engine {
namespace fs = std::filesystem;

void gatherSides(const SideFiles& files, std::span<const std::uint32_t> sides, const fs::path& folder,
                 fs::path (*nameOf)(std::uint32_t side, const std::string& baseName), const std::string& baseName)
{
    for (const std::uint32_t side : sides) {
        const fs::path to = folder / nameOf(side, baseName);
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (error)
            throw files::FileError(files::FileAction::makeFolder, to.parent_path(), error);
        // A side missing from `files` throws std::out_of_range, not FileError.
        const fs::path& from = files.at(side);
        fs::create_hard_link(from, to, error);
        if (!error)
            continue;
        // Overwrites the link's error, so only the copy's failure is told. An existing `to` fails
        // both calls, as copy_file does not overwrite by default.
        fs::copy_file(from, to, error);
        if (error)
            throw files::FileError(files::FileAction::write, to, error);
    }
}

fs::path hicolorFile(std::uint32_t side, const std::string& baseName)
{
    // Side 48 and name "app" give hicolor/48x48/apps/app.png.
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
