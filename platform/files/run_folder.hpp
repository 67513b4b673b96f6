#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/temporary_names.hpp"

namespace glyphmill::files {

// The entry inside a run's folder that proves the run made it.
inline constexpr std::string_view kRunMark = ".glyphmill-run";

// A claimed folder (see createClaimedFolder), readable by its owner only, made in `parent` (open
// as `parentFd`, or AT_FDCWD) and marked at once as a run's own: its mark holds the random token
// its name ends with, so a sweep can tell it from any folder given its name by someone else, and
// still knows it after a remount or a copy, which change inode numbers. Throws
// FileError(makeFolder) naming the path it tried.
ClaimedItem createRunFolder(int parentFd, const std::filesystem::path& parent, std::string_view prefix);
ClaimedItem createRunFolder(const std::filesystem::path& parent, std::string_view prefix);

// True when the folder open as `folderFd`, named `folderName`, is ours, writable by us alone, and
// holds the mark made for the folder of that name, by us: a link or a file of ours with one name
// that no one else can write (or the inode mark of earlier versions, for their leftovers).
bool carriesRunMark(int folderFd, std::string_view folderName) noexcept;

// True when the folder holds nothing that could be anybody's: nothing at all, or only a small
// file or link under the mark's name (a run killed while marking it).
bool holdsOnlyAMark(int folderFd) noexcept;

// Removes the run's folder `name` in the folder open as `parentFd`, through its open `folderFd`,
// the mark last, so a removal cut short still leaves a folder a sweep can prove. Best effort.
void removeRunFolder(int parentFd, const std::string& name, int folderFd) noexcept;

}  // namespace glyphmill::files
