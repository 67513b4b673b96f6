/*
 * Puts a set of named pictures into a folder that may or may not exist yet. A missing folder goes
 * through writeNewFolder, which lets writeAll fill a hidden folder and then renames it; an
 * existing one is handed to writeAll directly. Errors pass through `at` on the way out, so that
 * they carry the path the caller knows.
 */
#include "iconset_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/temporary_names.hpp"

namespace glyphmill::iconutil {
namespace fs = std::filesystem;
namespace {

using files::FileAction;
using files::FileError;

void writeAll(const fs::path& folder, std::span<const icns::IconFile> icons, const fs::path& toldAs)
{
    std::vector<files::PendingFile> pending;
    pending.reserve(icons.size());
    try {
        for (const icns::IconFile& icon : icons) {
            pending.emplace_back(folder / icon.filename);
            pending.back().write(icon.png);
        }
        for (files::PendingFile& file : pending)
            file.commit();
        files::syncFolder(folder);
    } catch (const FileError& error) {
        // An error about the folder itself becomes `toldAs`; one about a file keeps its last name
        // but moves under `toldAs`.
        throw error.at(error.path() == folder ? toldAs : toldAs / error.path().filename());
    }
}

void writeNewFolder(const fs::path& folder, std::span<const icns::IconFile> icons)
{
    // A bare name such as "App.iconset" has no parent, so the current folder stands in.
    const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
    files::ClaimedItem made;
    try {
        made = files::createClaimedFolder(parent, files::kHiddenPrefix, 0777);
    } catch (const FileError& error) {
        throw error.at(folder);
    }
    try {
        writeAll(made.path, icons, folder);
        if (const int error = files::detail::renameItem(made.path, folder))
            files::fail(FileAction::write, folder, error);
    } catch (...) {
        // The error_code overload does not throw, so a failed cleanup cannot replace the error
        // being passed on.
        std::error_code ignored;
        fs::remove_all(made.path, ignored);
        throw;
    }
    // Outside the block above because the folder now has its final name: a failure here is
    // reported, but the finished folder stays.
    try {
        files::syncFolder(parent);
    } catch (const FileError& error) {
        throw error.at(folder);
    }
}

}  // namespace

void writeIconsetFolder(const fs::path& folder, std::span<const icns::IconFile> icons)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // Any error but "no such entry" says nothing about whether the folder exists, so it is
        // reported instead of creating one.
        if (errno != ENOENT)
            files::fail(FileAction::write, folder, errno);
        writeNewFolder(folder, icons);
        return;
    }
    if (!S_ISDIR(info.st_mode))
        files::fail(FileAction::write, folder, ENOTDIR);
    writeAll(folder, icons, folder);
}

}  // namespace glyphmill::iconutil
