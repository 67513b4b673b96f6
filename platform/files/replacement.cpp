#include "platform/files/replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/folder_copy.hpp"
#include "platform/files/folder_removal.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

#if defined(__APPLE__)
int exchangeItems(const fs::path& a, const fs::path& b)
{
    if (const int injected = injectedFault(Step::swap, b))
        return injected;
    return ::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0 ? 0 : errno;
}
int moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0 ? 0 : errno;
}
#else
int exchangeItems(const fs::path& a, const fs::path& b)
{
    if (const int injected = injectedFault(Step::swap, b))
        return injected;
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}
int moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}
#endif

int plainRename(const fs::path& from, const fs::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// One successor put in place, with what it takes to put the older item back.
struct Placed {
    enum class How { exchanged, movedIn, fallback };
    fs::path staged;
    fs::path target;
    Identity successor;
    How how;
    std::optional<fs::path> older;  // where the fallback keeps the older item

    void undo() const noexcept
    {
        // Only our own successor is taken back: another run may have replaced it since.
        if (identityOf(target) != successor)
            return;
        switch (how) {
        case How::exchanged: exchangeItems(staged, target); break;
        case How::movedIn: plainRename(target, staged); break;
        case How::fallback:
            if (older)
                plainRename(*older, target);
            break;
        }
    }
};

class Committer {
public:
    explicit Committer(fs::path staging) : staging_(std::move(staging)) {}

    Placed put(const fs::path& staged, const fs::path& target)
    {
        const std::optional<Identity> successor = identityOf(staged);
        if (!successor)
            fail(FileAction::replace, target, ENOENT);
        if (const int injected = injectedFault(Step::rename, target))
            fail(FileAction::replace, target, injected);
        Placed placed{staged, target, *successor, Placed::How::exchanged, std::nullopt};

        // An item that appears at the target between two tries is swapped out like any other.
        for (int attempt = 0; attempt < 8; ++attempt) {
            int error = exchangeItems(staged, target);
            if (error == 0)
                return placed;
            if (error == ENOENT) {
                error = moveWithoutReplacing(staged, target);
                if (error == EEXIST)
                    continue;
                if (unsupported(error))
                    error = plainRename(staged, target);
                if (error != 0)
                    fail(FileAction::replace, target, error);
                placed.how = Placed::How::movedIn;
                return placed;
            }
            if (unsupported(error))
                return fallback(std::move(placed));
            fail(FileAction::replace, target, error);
        }
        fail(FileAction::replace, target, EEXIST);
    }

private:
    // Without a swap a folder cannot replace an item, nor a file a folder, in one step: the older
    // item is moved aside into the staging folder for the short moment between two renames.
    Placed fallback(Placed placed)
    {
        placed.how = Placed::How::fallback;
        const fs::path asideFolder = staging_ / "older";
        ::mkdir(asideFolder.c_str(), 0700);
        const fs::path aside = asideFolder / placed.target.filename();
        struct stat info {};
        const bool exists = ::lstat(placed.target.c_str(), &info) == 0;
        struct stat staged {};
        const bool folderInvolved = (exists && S_ISDIR(info.st_mode)) ||
                                    (::lstat(placed.staged.c_str(), &staged) == 0 && S_ISDIR(staged.st_mode));
        // One rename replaces a file by a file only; anything else leaves room first.
        if (exists && folderInvolved) {
            if (const int error = plainRename(placed.target, aside))
                fail(FileAction::replace, placed.target, error);
            if (const int error = plainRename(placed.staged, placed.target)) {
                plainRename(aside, placed.target);
                fail(FileAction::replace, placed.target, error);
            }
            placed.older = aside;
            return placed;
        }
        // A file is replaced in one rename; a second name for the older one lets it come back.
        if (exists && ::link(placed.target.c_str(), aside.c_str()) == 0)
            placed.older = aside;
        if (const int error = plainRename(placed.staged, placed.target))
            fail(FileAction::replace, placed.target, error);
        return placed;
    }

    fs::path staging_;
};

}  // namespace

Replacement::Replacement(fs::path folder) : folder_(std::move(folder))
{
    try {
        staging_ = createClaimedFolder(folder_, kHiddenPrefix, 0700);
    } catch (const FileError& error) {
        throw error.at(folder_);
    }
}

Replacement::~Replacement()
{
    removeFolder(staging_.path);
    staging_.fd.reset();  // the claim goes last, once nothing is left to sweep
}

fs::path Replacement::stagedPath(const fs::path& name) const
{
    return staging_.path / name;
}

void Replacement::stageCopyOf(const fs::path& source, const fs::path& name)
{
    try {
        copyFolder(source, stagedPath(name));
    } catch (const FileError& error) {
        throw error.at(folder_ / name);
    }
}

void Replacement::commit(std::span<const fs::path> names)
{
    Committer committer(staging_.path);
    std::vector<Placed> done;
    try {
        for (const fs::path& name : names)
            done.push_back(committer.put(stagedPath(name), folder_ / name));
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            it->undo();
        throw;
    }
    // Best effort: the successors are in place and nothing could be undone in one step now.
    try {
        syncFolder(folder_);
    } catch (const FileError&) {
    }
}

}  // namespace glyphmill::files
