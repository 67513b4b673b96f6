#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/unique_fd.hpp"

namespace glyphmill::files {

// Where our hidden items beside a target start: the prefix and a fresh UUID.
inline constexpr std::string_view kHiddenPrefix = ".glyphmill-";

// A fresh random (version 4) UUID in canonical form with upper-case digits:
// XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX, 36 characters.
std::string randomUuidString();

// True for exactly `prefix` followed by a name randomUuidString() makes.
bool isFreshName(std::string_view name, std::string_view prefix);

// An item this process made under a fresh name. While `fd` is open it holds an advisory lock
// on the item, so a sweep by another run tells it from a leftover of a killed run (whose lock
// the system dropped with the process). Where the file system has no locks it is held unlocked,
// and no sweep ever removes it.
struct ClaimedItem {
    std::filesystem::path path;
    UniqueFd fd;
};

// A new empty file, open for writing, with the mode any new file gets (0666 less the umask).
// Throws FileError(write) naming the path it tried.
ClaimedItem createClaimedFile(const std::filesystem::path& folder, std::string_view prefix = kHiddenPrefix);

// A new empty folder with `mode` (less the umask). Throws FileError(makeFolder).
ClaimedItem createClaimedFolder(const std::filesystem::path& parent, std::string_view prefix, mode_t mode);

// The same in the folder open as `parentFd`, whose path is `parent`: made there even if the
// folder has moved since it was opened.
ClaimedItem createClaimedFolderAt(int parentFd, const std::filesystem::path& parent, std::string_view prefix,
                                  mode_t mode);

// The longest name in bytes the file system of `folder` takes; 255 when it cannot tell.
std::size_t longestName(const std::filesystem::path& folder) noexcept;

// The process's file-creation mask (umask), read without changing it for good.
unsigned creationMask() noexcept;

namespace detail {
enum class Claim { held, lost, unsupported };
// Locks `fd` without waiting and checks that it is still the item `name` in the folder open as
// `parentFd` (AT_FDCWD with a path for `name`).
Claim claim(int fd, int parentFd, const std::string& name) noexcept;
}  // namespace detail

}  // namespace glyphmill::files
