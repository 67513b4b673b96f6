/*
 * Opens the target folder, makes a marked staging folder inside it and hands both descriptors to
 * commitStaged once the successors are staged. Failures on hidden paths are retold under the
 * user's own names. The destructor clears the staging folder whether or not a commit ran.
 */
#include "platform/files/replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/commit.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/folder_copy.hpp"
#include "platform/files/folder_lock.hpp"
#include "platform/files/folder_removal.hpp"
#include "platform/files/run_folder.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;

Replacement::Replacement(fs::path folder) : folder_(std::move(folder))
{
    folderFd_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd_)
        fail(FileAction::makeFolder, folder_, errno);
    try {
        staging_ = createRunFolder(folderFd_.get(), folder_, kHiddenPrefix);
    } catch (const FileError& error) {
        throw error.at(folder_);
    }
}

Replacement::~Replacement()
{
    removeRunFolder(folderFd_.get(), staging_.path.filename().string(), staging_.fd.get());
    staging_.fd.reset();  // the claim goes last, once nothing is left to sweep
}

fs::path Replacement::stagedPath(const fs::path& name) const
{
    // `name` must be relative: an absolute one would take the place of the staging path.
    return staging_.path / name;
}

void Replacement::stageCopyOf(const fs::path& source, const fs::path& name)
{
    try {
        copyFolder(source, stagedPath(name));
    } catch (const FileError& error) {
        // What was copied before the failure stays staged until the destructor runs.
        throw error.at(folder_ / name);
    }
}

void Replacement::refuseIfMoved() const
{
    struct stat held {};
    struct stat named {};
    // Inode numbers are unique only within one device, so both must match; a failing stat counts
    // as moved too.
    if (::fstat(folderFd_.get(), &held) != 0 || ::stat(folder_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        throw FileError::folderMoved(folder_);
}

void Replacement::commit(std::span<const fs::path> names)
{
    // Taken before the check, since the folder can be moved while this waits for the lock.
    const FolderLock lock(folderFd_.get());
    refuseIfMoved();
    commitStaged(folderFd_.get(), folder_, staging_.fd.get(), names);
}

}  // namespace glyphmill::files
