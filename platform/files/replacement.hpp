#pragma once

#include <filesystem>
#include <span>

#include "platform/files/temporary_names.hpp"
#include "platform/files/unique_fd.hpp"

namespace glyphmill::files {

// Replaces items in one folder with successors made beside them first, so that each item is at
// every instant either the older one or its complete successor, and a failure before the
// commit replaces nothing. The successors are made in a hidden staging folder in `folder`,
// claimed and marked for this run; dropping the replacement removes that folder with everything
// in it, the older items the commit swapped out included. The folder is held open from the
// start, so the commit and the clean-up act on it even if it is renamed meanwhile.
class Replacement {
public:
    // Throws FileError(makeFolder) naming `folder`.
    explicit Replacement(std::filesystem::path folder);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // Where the successor of folder/name is to be made: the same name in the staging folder.
    std::filesystem::path stagedPath(const std::filesystem::path& name) const;

    // Makes a copy of the folder `source` the successor of folder/name. Throws FileError naming
    // folder/name.
    void stageCopyOf(const std::filesystem::path& source, const std::filesystem::path& name);

    // Puts each staged successor in place of folder/name, in the order given, each in one step
    // where the file system can swap two items, all of them under the folder's lock, so items
    // committed together by one run are never mixed with another's. Only an item of the same
    // kind is replaced (a link counts as any kind, and only it goes, not what it points to), and
    // it passes its mode on to its successor. When one fails, the ones before it are put back
    // (unless someone has replaced them since) and FileError(replace) names the target; a folder
    // moved away since the start is FileError::folderMoved and nothing is replaced.
    void commit(std::span<const std::filesystem::path> names);

    // Throws FileError::folderMoved when `folder` no longer names the folder held open.
    void refuseIfMoved() const;

private:
    std::filesystem::path folder_;
    UniqueFd folderFd_;
    ClaimedItem staging_;
};

}  // namespace glyphmill::files
