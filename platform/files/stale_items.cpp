#include "platform/files/stale_items.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/commit.hpp"
#include "platform/files/folder_lock.hpp"
#include "platform/files/run_folder.hpp"
#include "platform/files/temporary_names.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> entriesOf(int folderFd)
{
    std::vector<std::string> names;
    const int listed = ::dup(folderFd);
    if (listed < 0)
        return names;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

int moveBack(int fromFd, const std::string& name, int toFd)
{
    if (const int error = system::renameWithoutReplacing(fromFd, name.c_str(), toFd, name.c_str()); error != ENOTSUP)
        return error;
    // Without that flag, checked under the folder's lock instead: no commit moves in meanwhile.
    struct stat info {};
    if (::fstatat(toFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return EEXIST;
    return ::renameat(fromFd, name.c_str(), toFd, name.c_str()) == 0 ? 0 : errno;
}

// Earlier versions, killed between the two renames that replace an item on a file system that
// cannot swap, left the older item in the `older` folder and nothing under its name: it goes back.
void putBackOlderItems(int folderFd, int itemFd)
{
    UniqueFd older(::openat(itemFd, "older", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!older || ::fstat(older.get(), &info) != 0 || info.st_uid != ::geteuid())
        return;
    const std::vector<std::string> names = entriesOf(older.get());
    if (names.empty())
        return;
    FolderLock lock(folderFd);
    for (const std::string& name : names)
        moveBack(older.get(), name, folderFd);
}

void sweep(int folderFd, const std::string& name)
{
    // Folders only, never through a link, never blocking on a pipe someone named like ours.
    UniqueFd item(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!item)
        return;
    struct stat info {};
    if (::fstat(item.get(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISDIR(info.st_mode))
        return;
    // Holding the claim keeps a maker that has just made the item from taking it as its own.
    if (detail::claim(item.get(), folderFd, name) != detail::Claim::held)
        return;
    // Only a folder proven to be a run's is entered; one holding nothing of value goes too.
    if (!carriesRunMark(item.get(), name)) {
        if (holdsOnlyAMark(item.get()))
            removeRunFolder(folderFd, name, item.get());
        return;
    }
    {
        // A commit the run began is brought to all old or all new first, under the lock that
        // keeps other runs' commits out meanwhile; one that cannot be yet waits for a later run.
        const FolderLock lock(folderFd);
        if (!settleInterruptedCommit(folderFd, item.get()))
            return;
    }
    putBackOlderItems(folderFd, item.get());
    removeRunFolder(folderFd, name, item.get());
}

}  // namespace

void removeStaleItems(const fs::path& folder, std::string_view prefix) noexcept
{
    try {
        UniqueFd listed(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!listed)
            return;
        for (const std::string& name : entriesOf(listed.get()))
            if (isFreshName(name, prefix))
                sweep(listed.get(), name);
    } catch (...) {
        // Out of memory while listing: the leftovers wait for the next run.
    }
}

}  // namespace glyphmill::files
