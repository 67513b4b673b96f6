#include "platform/files/run_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/folder_removal.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

// A mark is a few dozen bytes; anything larger under its name is somebody's file.
constexpr std::size_t kMarkSizeAtMost = 128;

const std::string kMarkName(kRunMark);

// A fresh name ends with a UUID of this many characters.
constexpr std::size_t kTokenLength = 36;

// What a mark says: the random token its folder's name ends with. It is written inside the folder
// and kept in its name, so it outlives a rename of the parent, a remount and a copy, none of which
// keep inode numbers, while a folder given another name no longer matches its mark.
std::string markText(std::string_view folderName)
{
    const std::size_t token = folderName.size() > kTokenLength ? folderName.size() - kTokenLength : 0;
    return "glyphmill run " + std::string(folderName.substr(token));
}

// The mark earlier versions made: the folder's inode and birth, which a remount may change.
std::optional<std::string> inodeMarkText(int fd)
{
    const std::optional<system::FolderIdentity> identity = system::identityOf(fd);
    if (!identity)
        return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "glyphmill run %llu %lld.%09u", identity->inode, identity->birthSeconds,
                  identity->birthNanoseconds);
    return std::string(text);
}

bool noLinksHere(int error)
{
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A link is made with its text in one step, so a kill leaves the mark whole or absent; where the
// file system has no links, a file no one else may write serves.
int mark(int fd, std::string_view folderName)
{
    const std::string text = markText(folderName);
    if (::symlinkat(text.c_str(), fd, kMarkName.c_str()) == 0)
        return 0;
    if (!noLinksHere(errno))
        return errno;
    UniqueFd file(::openat(fd, kMarkName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400));
    if (!file)
        return errno;
    if (const int error = detail::writeAll(
            file.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, kMarkName))
        return error;
    return detail::syncFile(file.get(), kMarkName);
}

std::optional<std::string> readMark(int folderFd, const struct stat& info)
{
    char text[kMarkSizeAtMost + 1];
    ssize_t got = -1;
    if (info.st_nlink != 1)
        return std::nullopt;  // a second name of a mark made for another folder
    if (S_ISLNK(info.st_mode)) {
        got = ::readlinkat(folderFd, kMarkName.c_str(), text, kMarkSizeAtMost);
    } else if (S_ISREG(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        UniqueFd file(::openat(folderFd, kMarkName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file || ::fstat(file.get(), &opened) != 0 || opened.st_ino != info.st_ino)
            return std::nullopt;
        got = ::read(file.get(), text, kMarkSizeAtMost);
    }
    if (got < 0)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(got));
}

}  // namespace

ClaimedItem createRunFolder(int parentFd, const fs::path& parent, std::string_view prefix)
{
    ClaimedItem made = createClaimedFolderAt(parentFd, parent, prefix, 0700);
    if (const int error = mark(made.fd.get(), made.path.filename().string())) {
        removeFolderContents(made.fd.get(), {});
        ::unlinkat(parentFd, parentFd == AT_FDCWD ? made.path.c_str() : made.path.filename().c_str(), AT_REMOVEDIR);
        fail(FileAction::makeFolder, made.path, error);
    }
    return made;
}

ClaimedItem createRunFolder(const fs::path& parent, std::string_view prefix)
{
    return createRunFolder(AT_FDCWD, parent, prefix);
}

bool carriesRunMark(int folderFd, std::string_view folderName) noexcept
{
    try {
        struct stat folder {};
        struct stat info {};
        // Only a folder nobody else may write into can hold nothing but what we put there.
        if (::fstat(folderFd, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() ||
            (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
            ::fstatat(folderFd, kMarkName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
            return false;
        const std::optional<std::string> found = readMark(folderFd, info);
        if (!found)
            return false;
        if (*found == markText(folderName))
            return true;
        const std::optional<std::string> older = inodeMarkText(folderFd);
        return older && *found == *older;
    } catch (...) {
        return false;
    }
}

// Goes by name, kind and size, not text, so a half-written mark passes, and so does an empty
// folder.
bool holdsOnlyAMark(int folderFd) noexcept
{
    // The duplicate shares its read position with folderFd, hence the rewind; closedir closes only
    // the duplicate.
    const int listed = ::dup(folderFd);
    if (listed < 0)
        return false;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return false;
    }
    ::rewinddir(listing);
    bool onlyAMark = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        onlyAMark = name == kRunMark && ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (S_ISLNK(info.st_mode) || S_ISREG(info.st_mode)) &&
                    static_cast<std::size_t>(info.st_size) <= kMarkSizeAtMost;
        if (!onlyAMark)
            break;
    }
    ::closedir(listing);
    return onlyAMark;
}

void removeRunFolder(int parentFd, const std::string& name, int folderFd) noexcept
{
    // The mark outlasts the other contents, so a removal cut short here leaves a folder
    // carriesRunMark can still recognise.
    removeFolderContents(folderFd, kRunMark);
    ::unlinkat(folderFd, kMarkName.c_str(), 0);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace glyphmill::files
