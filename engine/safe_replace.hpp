#pragma once

#include <filesystem>

namespace glyphmill::engine {

// Holds a place in the file system while a replacement is being made there. An existing item
// (file, folder or link) is moved out of the way under a unique hidden name in the same folder.
// Unless discarded, leaving the scope removes whatever a failed replacement left at the place
// and puts the older item back.
class MovedAside {
public:
    // Moves nothing when no item exists at `original`; throws filesystem_error when it cannot move it.
    explicit MovedAside(std::filesystem::path original);
    MovedAside(const MovedAside&) = delete;
    MovedAside& operator=(const MovedAside&) = delete;
    ~MovedAside();

    // The replacement is in place: the older item is deleted. A failure to delete it is ignored,
    // it only leaves a hidden leftover.
    void discard() noexcept;

private:
    void restore() noexcept;

    std::filesystem::path original_;
    std::filesystem::path aside_;  // empty when there was no older item
    bool holding_ = true;
};

// Puts a copy of `folder` at `target`, replacing any item there. The copy is made under a
// hidden name beside `target` and renamed into place, so a failure leaves the older item as it
// was and no half-made copy behind. Throws filesystem_error.
void replaceWithCopy(const std::filesystem::path& folder, const std::filesystem::path& target);

// True when any item, even a dangling link, exists at `path`. Throws filesystem_error when the
// question cannot be answered.
bool itemExists(const std::filesystem::path& path);

}  // namespace glyphmill::engine
