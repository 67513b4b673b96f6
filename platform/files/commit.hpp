#pragma once

#include <filesystem>
#include <span>

namespace glyphmill::files {

// Puts each successor staged in the staging folder (open as `stagingFd`) in place of the item of
// the same name below `folder` (open as `folderFd`), in the order given. The caller holds the
// folder's lock.
//
// Before the first rename it writes down, in the staging folder and flushed, every name it will
// put in place and what tells the successor from the older item (its size and time of change,
// or those of its entries for a folder), then marks each step done as it happens. The older items
// stay in the staging folder: exchanged with their successors where the file system can swap two
// items, else moved (a folder) or given a second name (a file) into its `aside` folder. A kill at
// any point leaves a journal that settleInterruptedCommit brings to all old or all new.
//
// Every target is judged before anything is renamed: only an item of the same kind is replaced
// (a link counts as any kind, and only it goes), and it passes its mode on to its successor. When
// a step fails the ones before it are undone and FileError(replace) names the target. Once it has
// ended either way the journal goes, and the staging folder holds only what may be removed.
void commitStaged(int folderFd, const std::filesystem::path& folder, int stagingFd,
                  std::span<const std::filesystem::path> names);

// Brings a commit of a killed run, whose staging folder is open as `stagingFd` in the folder open
// as `folderFd`, to an end: undone, every older item back, where each one the commit replaced is
// still in the staging folder; else finished, every successor in place. The caller holds the
// folder's lock and has proven the staging folder ours. True when nothing is left to do (also
// when the run had not begun to rename), so the staging folder may go; false when a step failed
// and the folder is to be kept for a later try. Never throws.
bool settleInterruptedCommit(int folderFd, int stagingFd) noexcept;

}  // namespace glyphmill::files
