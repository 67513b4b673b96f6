#include "platform/files/replacement.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/folder_copy.hpp"
#include "platform/files/folder_lock.hpp"
#include "platform/files/folder_removal.hpp"
#include "platform/files/run_folder.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

// An item that appears at the target between two tries is looked at again this often.
constexpr int kAttempts = 8;

int exchangeItems(int fromFd, const std::string& name, int toFd, const fs::path& target)
{
    if (const int injected = injectedFault(Step::swap, target))
        return injected;
    return ::renameat2(fromFd, name.c_str(), toFd, name.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int moveWithoutReplacing(int fromFd, const std::string& name, int toFd)
{
    return ::renameat2(fromFd, name.c_str(), toFd, name.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int plainMove(int fromFd, const std::string& name, int toFd)
{
    return ::renameat(fromFd, name.c_str(), toFd, name.c_str()) == 0 ? 0 : errno;
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

std::optional<struct stat> statAt(int folderFd, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

bool sameItem(const std::optional<struct stat>& a, const struct stat& b)
{
    return a && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

// A folder replaces a folder and a file a file; a link, whatever it points to, is only a link.
bool replaceable(const struct stat& older, const struct stat& successor)
{
    if (S_ISLNK(older.st_mode))
        return true;
    return S_ISDIR(successor.st_mode) ? S_ISDIR(older.st_mode) : S_ISREG(older.st_mode);
}

[[noreturn]] void refuseOtherKind(const fs::path& target, const struct stat& older, const struct stat& successor)
{
    if (S_ISDIR(successor.st_mode))
        throw FileError(FileAction::replace, target, makeErrorCode(ItemFault::notAFolder));
    if (S_ISDIR(older.st_mode))
        fail(FileAction::replace, target, EISDIR);
    throw FileError(FileAction::replace, target, makeErrorCode(ItemFault::notAFile));
}

// The successor takes the older item's permissions, so a private icon stays private.
void takeModeOf(const struct stat& older, int stagingFd, const std::string& name, const struct stat& successor)
{
    if (S_ISLNK(older.st_mode))
        return;
    const mode_t mode = (older.st_mode & 0777) | (successor.st_mode & 07000);
    // Best effort: the file system may keep no modes at all.
    if (mode != (successor.st_mode & 07777) && ::fchmodat(stagingFd, name.c_str(), mode, 0) != 0)
        return;
}

// One successor put in place, with what it takes to put the older item back.
struct Placed {
    enum class How { exchanged, movedIn, fallback };
    std::string name;
    struct stat successor;
    How how;
    bool olderAside = false;  // the fallback keeps the older item in the aside folder
    bool folderInvolved = false;
};

class Committer {
public:
    Committer(int folderFd, fs::path folder, int stagingFd)
        : folderFd_(folderFd), folder_(std::move(folder)), stagingFd_(stagingFd)
    {
    }

    Placed put(const fs::path& item)
    {
        const std::string name = item.string();
        const fs::path target = folder_ / item;
        const std::optional<struct stat> successor = statAt(stagingFd_, name);
        if (!successor)
            fail(FileAction::replace, target, ENOENT);
        if (const int injected = injectedFault(Step::rename, target))
            fail(FileAction::replace, target, injected);
        Placed placed{name, *successor, Placed::How::exchanged};

        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::optional<struct stat> older = statAt(folderFd_, name);
            if (older) {
                if (!replaceable(*older, *successor))
                    refuseOtherKind(target, *older, *successor);
                takeModeOf(*older, stagingFd_, name, *successor);
            }
            int error = exchangeItems(stagingFd_, name, folderFd_, target);
            if (error == 0) {
                // What came out is what was judged, unless someone put another item there just then.
                const std::optional<struct stat> out = statAt(stagingFd_, name);
                if (out && !replaceable(*out, *successor)) {
                    exchangeItems(stagingFd_, name, folderFd_, target);
                    refuseOtherKind(target, *out, *successor);
                }
                return placed;
            }
            if (error == ENOENT) {
                error = moveWithoutReplacing(stagingFd_, name, folderFd_);
                if (error == EEXIST)
                    continue;
                if (unsupported(error))
                    error = plainMove(stagingFd_, name, folderFd_);
                if (error != 0)
                    fail(FileAction::replace, target, error);
                placed.how = Placed::How::movedIn;
                return placed;
            }
            if (unsupported(error))
                return fallback(std::move(placed), target);
            fail(FileAction::replace, target, error);
        }
        fail(FileAction::replace, target, EEXIST);
    }

    void undo(const Placed& placed) const noexcept
    {
        // Only our own successor is taken back: another run may have replaced it since.
        if (!sameItem(statAt(folderFd_, placed.name), placed.successor))
            return;
        const int aside = asideFd();
        switch (placed.how) {
        case Placed::How::exchanged: exchangeItems(stagingFd_, placed.name, folderFd_, folder_ / placed.name); break;
        case Placed::How::movedIn: plainMove(folderFd_, placed.name, stagingFd_); break;
        case Placed::How::fallback:
            if (!placed.olderAside)
                plainMove(folderFd_, placed.name, stagingFd_);
            else if (placed.folderInvolved && plainMove(folderFd_, placed.name, stagingFd_) == 0)
                plainMove(aside, placed.name, folderFd_);
            else if (!placed.folderInvolved)
                plainMove(aside, placed.name, folderFd_);  // the older file's second name, over ours
            break;
        }
    }

private:
    // Without a swap a folder cannot replace an item, nor a file a folder, in one step: the older
    // item is moved aside into the staging folder for the short moment between two renames. A
    // run killed in that moment leaves it there, and the next sweep puts it back. An item that
    // comes or goes meanwhile, from a run on a file system without locks, is looked at again.
    Placed fallback(Placed placed, const fs::path& target)
    {
        placed.how = Placed::How::fallback;
        const int aside = asideFd();
        if (aside < 0)
            fail(FileAction::replace, target, errno);
        const std::string& name = placed.name;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::optional<struct stat> older = statAt(folderFd_, name);
            if (older) {
                if (!replaceable(*older, placed.successor))
                    refuseOtherKind(target, *older, placed.successor);
                takeModeOf(*older, stagingFd_, name, placed.successor);
            }
            placed.folderInvolved = (older && S_ISDIR(older->st_mode)) || S_ISDIR(placed.successor.st_mode);
            // One rename replaces a file by a file only; anything else leaves room first.
            if (older && placed.folderInvolved) {
                int error = plainMove(folderFd_, name, aside);
                if (error == ENOENT)
                    continue;  // gone meanwhile
                if (error != 0)
                    fail(FileAction::replace, target, error);
                const std::optional<struct stat> out = statAt(aside, name);
                if (out && !replaceable(*out, placed.successor)) {
                    plainMove(aside, name, folderFd_);
                    refuseOtherKind(target, *out, placed.successor);
                }
                error = plainMove(stagingFd_, name, folderFd_);
                if (error != 0) {
                    plainMove(aside, name, folderFd_);
                    if (error == EEXIST || error == ENOTEMPTY)
                        continue;  // another item came meanwhile
                    fail(FileAction::replace, target, error);
                }
                placed.olderAside = true;
                return placed;
            }
            // A file is replaced in one rename; a second name for the older one lets it come back.
            ::unlinkat(aside, name.c_str(), 0);
            placed.olderAside = older && ::linkat(folderFd_, name.c_str(), aside, name.c_str(), 0) == 0;
            const int error = plainMove(stagingFd_, name, folderFd_);
            if (error == 0)
                return placed;
            if (error == EISDIR || error == EEXIST || error == ENOTEMPTY)
                continue;  // a folder came meanwhile
            fail(FileAction::replace, target, error);
        }
        fail(FileAction::replace, target, EEXIST);
    }

    int asideFd() const
    {
        if (!aside_) {
            ::mkdirat(stagingFd_, "older", 0700);
            aside_ = UniqueFd(::openat(stagingFd_, "older", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return aside_.get();
    }

    int folderFd_;
    fs::path folder_;
    int stagingFd_;
    mutable UniqueFd aside_;
};

}  // namespace

Replacement::Replacement(fs::path folder) : folder_(std::move(folder))
{
    folderFd_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd_)
        fail(FileAction::makeFolder, folder_, errno);
    try {
        staging_ = createRunFolder(folderFd_.get(), folder_, kHiddenPrefix);
    } catch (const FileError& error) {
        throw error.at(folder_);
    }
}

Replacement::~Replacement()
{
    removeRunFolder(folderFd_.get(), staging_.path.filename().string(), staging_.fd.get());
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

void Replacement::refuseIfMoved() const
{
    struct stat held {};
    struct stat named {};
    if (::fstat(folderFd_.get(), &held) != 0 || ::stat(folder_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        throw FileError::folderMoved(folder_);
}

namespace {

// The folders an item named below the folder lies in, on both sides, held open: an item of a
// shared folder (a theme's hicolor/16x16/apps/NAME.png) is committed there beside the others'
// items, its older one set aside in a folder of its own, so equal names in different folders
// never meet. A missing folder is made, and removed again if the commit fails; a file or a link
// standing at a folder's name is refused, never followed out of the folder held open.
class ItemFolders {
public:
    ItemFolders(int folderFd, const fs::path& folder, int stagingFd) : folder_(folder)
    {
        opened_.emplace_back(::dup(folderFd), ::dup(stagingFd));
    }

    // The committer for `item`'s folder, made with its folders where they are missing.
    Committer committerFor(const fs::path& item)
    {
        int folderFd = opened_.front().first.get();
        int stagingFd = opened_.front().second.get();
        fs::path within;
        for (const fs::path& part : item.parent_path()) {
            within /= part;
            const std::string name = part.string();
            UniqueFd staged(::openat(stagingFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!staged)
                fail(FileAction::replace, folder_ / item, errno);
            UniqueFd target = openOrMake(folderFd, name, folder_ / within);
            folderFd = target.get();
            stagingFd = staged.get();
            opened_.emplace_back(std::move(target), std::move(staged));
        }
        return Committer(folderFd, folder_ / item.parent_path(), stagingFd);
    }

    // Removes the folders this commit made, deepest first; one that holds something stays.
    void removeMade() noexcept
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
    }

    void sync() noexcept
    {
        for (std::size_t index = 1; index < opened_.size(); ++index)
            detail::syncFile(opened_[index].first.get(), folder_);
    }

private:
    UniqueFd openOrMake(int parentFd, const std::string& name, const fs::path& path)
    {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            UniqueFd opened(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (opened)
                return opened;
            if (errno == ENOTDIR || errno == ELOOP)
                throw FileError(FileAction::replace, path, makeErrorCode(ItemFault::notAFolder));
            if (errno != ENOENT)
                fail(FileAction::replace, path, errno);
            if (::mkdirat(parentFd, name.c_str(), 0777) == 0)
                made_.emplace_back(parentFd, name);
            else if (errno != EEXIST)
                fail(FileAction::makeFolder, path, errno);
        }
        fail(FileAction::replace, path, EEXIST);
    }

    fs::path folder_;
    std::deque<std::pair<UniqueFd, UniqueFd>> opened_;  // stays put: the committers use its fds
    std::vector<std::pair<int, std::string>> made_;
};

}  // namespace

void Replacement::commit(std::span<const fs::path> names)
{
    const FolderLock lock(folderFd_.get());
    refuseIfMoved();
    ItemFolders folders(folderFd_.get(), folder_, staging_.fd.get());
    std::vector<std::pair<Committer, Placed>> done;
    try {
        for (const fs::path& name : names) {
            Committer committer = folders.committerFor(name);
            Placed placed = committer.put(name.filename());
            done.emplace_back(std::move(committer), std::move(placed));
        }
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            it->first.undo(it->second);
        folders.removeMade();
        throw;
    }
    // Best effort: the successors are in place and nothing could be undone in one step now.
    folders.sync();
    detail::syncFile(folderFd_.get(), folder_);
}

}  // namespace glyphmill::files
