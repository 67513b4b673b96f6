/*
 * Takes a blocking flock on a borrowed descriptor, retrying when a signal interrupts, and unlocks
 * only what it obtained.
 */
#include "platform/files/folder_lock.hpp"

#include <sys/file.h>

#include <cerrno>

namespace glyphmill::files {

FolderLock::FolderLock(int folderFd) noexcept : fd_(folderFd)
{
    int result = 0;
    while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {}
    held_ = result == 0;
}

FolderLock::~FolderLock()
{
    if (held_)
        ::flock(fd_, LOCK_UN);
}

}  // namespace glyphmill::files
