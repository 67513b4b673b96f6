#pragma once

#include <filesystem>
#include <span>

#include "platform/files/temporary_names.hpp"

namespace glyphmill::files {

// Replaces items in one folder with successors made beside them first, so that each item is at
// every instant either the older one or its complete successor, and a failure before the
// commit replaces nothing. The successors are made in a hidden staging folder in `folder`,
// claimed for this run; dropping the replacement removes that folder with everything in it,
// the older items the commit swapped out included.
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
    // where the file system can swap two items. When one fails, the ones before it are put
    // back (unless someone has replaced them since) and FileError(replace) names the target.
    void commit(std::span<const std::filesystem::path> names);

private:
    std::filesystem::path folder_;
    ClaimedItem staging_;
};

}  // namespace glyphmill::files
