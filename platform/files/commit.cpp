#include "platform/files/commit.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

const std::string kJournalName = "commit";
const std::string kAsideName = "aside";
constexpr std::string_view kJournalHeader = "glyphmill commit 1";
// A journal names a few dozen items; anything larger under its name is not one.
constexpr std::size_t kJournalSizeAtMost = 1 << 16;
// A folder that appears at a missing folder's name between two tries is looked at again this often.
constexpr int kAttempts = 8;

// ---- The steps, each one call to the system --------------------------------------------------

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool takenMeanwhile(int error)
{
    return error == EEXIST || error == ENOTEMPTY;
}

int exchangeItems(int fromFd, const std::string& name, int toFd, const fs::path& target)
{
    if (const int injected = injectedFault(Step::swap, target))
        return injected;
    return system::exchangeNames(fromFd, name.c_str(), toFd, name.c_str());
}

int plainMove(int fromFd, const std::string& from, int toFd, const std::string& to)
{
    return ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0 ? 0 : errno;
}

// Moves an item to a name where nothing may stand; where the file system lacks that flag, the
// caller's lock on the folder keeps other commits from moving in meanwhile.
int moveWithoutReplacing(int fromFd, const std::string& from, int toFd, const std::string& to)
{
    if (const int error = system::renameWithoutReplacing(fromFd, from.c_str(), toFd, to.c_str());
        error == 0 || !unsupported(error))
        return error;
    struct stat info {};
    if (::fstatat(toFd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return plainMove(fromFd, from, toFd, to);
}

std::optional<struct stat> statAt(int folderFd, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

bool existsAt(int folderFd, const std::string& name)
{
    return statAt(folderFd, name).has_value();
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

// ---- What tells a successor from the older item ----------------------------------------------

void mix(std::uint64_t& hash, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ULL;
    }
}

void mixStat(std::uint64_t& hash, const struct stat& info)
{
    mix(hash, static_cast<std::uint64_t>(info.st_mode & S_IFMT));
    mix(hash, static_cast<std::uint64_t>(info.st_size));
    mix(hash, static_cast<std::uint64_t>(info.st_mtim.tv_sec));
    mix(hash, static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
}

// The item `name` in the folder open as `folderFd` as a number: a file by its kind, size and time
// of last change; a folder by those of each of its entries, with their names. A successor made
// moments ago differs in them from any older item, and unlike an inode number they survive a
// remount and a copy that keeps times. Nothing for an item that is not there.
std::optional<std::uint64_t> identityOf(int folderFd, const std::string& name)
{
    const std::optional<struct stat> item = statAt(folderFd, name);
    if (!item)
        return std::nullopt;
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    mixStat(hash, *item);
    if (!S_ISDIR(item->st_mode))
        return hash;
    UniqueFd folder(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return hash;
    std::vector<std::pair<std::string, struct stat>> entries;
    if (DIR* listing = ::fdopendir(::dup(folder.get()))) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..")
                continue;
            if (const std::optional<struct stat> info = statAt(folder.get(), entryName))
                entries.emplace_back(entryName, *info);
        }
        ::closedir(listing);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The folder's own time of change moves with every entry: only its entries count.
    hash = 0xCBF29CE484222325ULL;
    mix(hash, S_IFDIR);
    for (const auto& [entryName, info] : entries) {
        for (const char c : entryName)
            mix(hash, static_cast<unsigned char>(c));
        mixStat(hash, info);
    }
    return hash;
}

// ---- The journal -----------------------------------------------------------------------------

// Names go one a line, every byte that could end or split one written as %XX.
std::string encoded(const std::string& name)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '%') {
            text.push_back('%');
            text.push_back(kDigits[byte >> 4]);
            text.push_back(kDigits[byte & 0x0F]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::optional<std::string> decoded(std::string_view text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        unsigned value = 0;
        if (std::sscanf(std::string(text.substr(i + 1, 2)).c_str(), "%2X", &value) != 1)
            return std::nullopt;
        name.push_back(static_cast<char>(value));
        i += 2;
    }
    return name;
}

// A name below the folder that stays below it: relative, each part a plain name.
bool staysBelow(const fs::path& name)
{
    if (name.empty() || name.is_absolute())
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](const fs::path& part) { return part.empty() || part == "." || part == ".."; });
}

struct Item {
    fs::path name;
    bool folder = false;
    std::uint64_t identity = 0;
    bool olderPresent = false;
};

struct Journal {
    std::vector<Item> items;
    std::vector<fs::path> made;  // folders below the folder the commit made, in the order made
    std::vector<bool> done;
    bool ready = false;  // the renames may have begun
};

// Appends each line with one write to a file of the staging folder, so a kill leaves whole lines.
class JournalWriter {
public:
    JournalWriter(int stagingFd, fs::path target) : stagingFd_(stagingFd), target_(std::move(target))
    {
        fd_ = UniqueFd(
            ::openat(stagingFd, kJournalName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!fd_)
            fail(FileAction::write, target_, errno);
        line(std::string(kJournalHeader));
    }

    void line(const std::string& text)
    {
        const std::string whole = text + "\n";
        if (const int error = detail::writeAll(
                fd_.get(), {reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()}, target_))
            fail(FileAction::write, target_, error);
    }

    void item(const Item& item)
    {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%s %016llX %d ", item.folder ? "d" : "f",
                      static_cast<unsigned long long>(item.identity), item.olderPresent ? 1 : 0);
        line("item " + std::string(numbers) + encoded(item.name.string()));
    }

    // From here on the renames may begin: all of it is on the disk first.
    void ready()
    {
        line("ready");
        if (const int error = detail::syncFile(fd_.get(), target_))
            fail(FileAction::write, target_, error);
    }

    // Best effort: the disk decides where a mark is missing.
    void done(std::size_t index) noexcept
    {
        try {
            line("done " + std::to_string(index));
        } catch (...) {
        }
    }

    // The commit has ended: what is left in the staging folder is only to be removed.
    void remove() noexcept
    {
        fd_.reset();
        ::unlinkat(stagingFd_, kJournalName.c_str(), 0);
    }

private:
    int stagingFd_;
    fs::path target_;
    UniqueFd fd_;
};

// The journal of the staging folder, if it holds one that is ours and whole up to its last line.
std::optional<Journal> readJournal(int stagingFd)
{
    UniqueFd fd(::openat(stagingFd, kJournalName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink != 1 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        static_cast<std::size_t>(info.st_size) > kJournalSizeAtMost)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t part = ::read(fd.get(), text.data() + got, text.size() - got);
        if (part <= 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    text.resize(got);

    Journal journal;
    std::size_t at = 0;
    bool first = true;
    // A last line without its line feed was cut short by the kill: it never happened.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line(text.data() + at, end - at);
        if (first) {
            if (line != kJournalHeader)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line == "ready") {
            journal.ready = true;
        } else if (line.starts_with("done ")) {
            const std::size_t index = std::strtoul(std::string(line.substr(5)).c_str(), nullptr, 10);
            if (index < journal.done.size())
                journal.done[index] = true;
        } else if (line.starts_with("made ")) {
            const std::optional<std::string> name = decoded(line.substr(5));
            if (!name || !staysBelow(*name))
                return std::nullopt;
            journal.made.emplace_back(*name);
        } else if (line.starts_with("item ") && line.size() > 26) {
            Item item;
            item.folder = line[5] == 'd';
            item.identity = std::strtoull(std::string(line.substr(7, 16)).c_str(), nullptr, 16);
            item.olderPresent = line[24] == '1';
            const std::optional<std::string> name = decoded(line.substr(26));
            if (!name || !staysBelow(*name))
                return std::nullopt;
            item.name = *name;
            journal.items.push_back(std::move(item));
            journal.done.push_back(false);
        } else {
            return std::nullopt;
        }
    }
    // Cut short before its first line was whole: nothing was written down, so nothing was done.
    if (first && !std::string_view(kJournalHeader).starts_with(text))
        return std::nullopt;
    return journal;
}

// ---- Where an item lies ----------------------------------------------------------------------

// The folder `within` below the folder open as `topFd`, opened part by part, never through a
// link. Nothing where a part is missing or no folder.
UniqueFd openBelow(int topFd, const fs::path& within)
{
    UniqueFd current(::dup(topFd));
    for (const fs::path& part : within) {
        if (!current)
            return {};
        current = UniqueFd(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

// The two folders an item's name lies in, held open: its target's and its successor's, and the
// staging folder's `aside` folder, where an older item that cannot be swapped is kept.
struct Place {
    UniqueFd target;
    UniqueFd staged;
    int aside = -1;
    std::string leaf;
    std::string asideName;
    fs::path path;  // the target, for the messages
};

// What a commit or its settling shares: the two top folders, the aside folder made once, and
// whether the file system has been found unable to swap.
class Commit {
public:
    Commit(int folderFd, fs::path folder, int stagingFd)
        : folderFd_(folderFd), folder_(std::move(folder)), stagingFd_(stagingFd)
    {
    }

    // The folders this commit made, in the order made.
    const std::vector<fs::path>& made() const { return made_; }

    int asideFd()
    {
        if (!aside_) {
            ::mkdirat(stagingFd_, kAsideName.c_str(), 0700);
            aside_ =
                UniqueFd(::openat(stagingFd_, kAsideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return aside_.get();
    }

    // The place of item `index`; with `make`, its target's missing folders made, each written
    // down first so that an undo removes it again. A file or a link where a folder should be is
    // refused, never followed.
    Place place(std::size_t index, const fs::path& name, JournalWriter* make)
    {
        Place place;
        place.leaf = name.filename().string();
        place.asideName = std::to_string(index);
        place.path = folder_ / name;
        place.staged = openBelow(stagingFd_, name.parent_path());
        if (!place.staged)
            fail(FileAction::replace, place.path, errno);
        UniqueFd current(::dup(folderFd_));
        fs::path within;
        for (const fs::path& part : name.parent_path()) {
            within /= part;
            current = openOrMake(current.get(), part.string(), within, make);
        }
        place.target = std::move(current);
        place.aside = asideFd();
        return place;
    }

    // The place of item `index` if its target's folders are all there, for an undo.
    std::optional<Place> existingPlace(std::size_t index, const fs::path& name)
    {
        Place place;
        place.leaf = name.filename().string();
        place.asideName = std::to_string(index);
        place.path = folder_ / name;
        place.staged = openBelow(stagingFd_, name.parent_path());
        place.target = openBelow(folderFd_, name.parent_path());
        place.aside = asideFd();
        if (!place.staged || !place.target || place.aside < 0)
            return std::nullopt;
        return place;
    }

    // Judges the item against what stands at its target, before anything is renamed.
    Item judge(const Place& place, const fs::path& name)
    {
        const std::optional<struct stat> successor = statAt(place.staged.get(), place.leaf);
        if (!successor)
            fail(FileAction::replace, place.path, ENOENT);
        const std::optional<struct stat> older = statAt(place.target.get(), place.leaf);
        if (older) {
            if (!replaceable(*older, *successor))
                refuseOtherKind(place.path, *older, *successor);
            takeModeOf(*older, place.staged.get(), place.leaf, *successor);
        }
        const std::optional<std::uint64_t> identity = identityOf(place.staged.get(), place.leaf);
        if (!identity)
            fail(FileAction::replace, place.path, ENOENT);
        return {name, S_ISDIR(successor->st_mode) != 0, *identity, older.has_value()};
    }

    // Puts the successor in place: swapped with the older item where the file system can; else a
    // file renamed over it, once it has a second name aside, and a folder after the older one is
    // moved aside. Returns 0 or the errno value of the step that failed.
    int put(const Place& place, bool folder, int attempt = 0)
    {
        if (attempt == 0)
            if (const int injected = injectedFault(Step::rename, place.path))
                return injected;
        if (!cannotSwap_) {
            const int error = exchangeItems(place.staged.get(), place.leaf, place.target.get(), place.path);
            if (error == 0)
                return refuseWhatCameOut(place);
            if (error == ENOENT) {
                const int moved =
                    moveWithoutReplacing(place.staged.get(), place.leaf, place.target.get(), place.leaf);
                // Another run, on a file system without locks, put its item there just then.
                if (takenMeanwhile(moved) && attempt + 1 < kAttempts)
                    return put(place, folder, attempt + 1);
                return moved;
            }
            if (!unsupported(error))
                return error;
            cannotSwap_ = true;
        }
        const std::optional<struct stat> older = statAt(place.target.get(), place.leaf);
        ::unlinkat(place.aside, place.asideName.c_str(), 0);
        if (older && !folder && !S_ISLNK(older->st_mode)) {
            // Where no second name can be made the older file is replaced without one, and
            // only finishing the commit, not undoing it, can leave the set whole.
            const int injected = injectedFault(Step::link, place.path);
            if (injected == 0 &&
                ::linkat(place.target.get(), place.leaf.c_str(), place.aside, place.asideName.c_str(), 0) != 0) {
                // Replaced without a second name, see above.
            }
            return plainMove(place.staged.get(), place.leaf, place.target.get(), place.leaf);
        }
        if (older) {
            if (const int error = plainMove(place.target.get(), place.leaf, place.aside, place.asideName))
                return error == ENOENT && attempt + 1 < kAttempts ? put(place, folder, attempt + 1) : error;
        }
        int error = moveWithoutReplacing(place.staged.get(), place.leaf, place.target.get(), place.leaf);
        // Another run, on a file system without locks, put its item there between the two renames:
        // it is set aside as well, so that the older item stays where an undo finds it.
        for (int more = 1; takenMeanwhile(error) && more < kAttempts; ++more) {
            if (plainMove(place.target.get(), place.leaf, place.aside, place.asideName + "." + std::to_string(more)))
                break;
            error = moveWithoutReplacing(place.staged.get(), place.leaf, place.target.get(), place.leaf);
        }
        if (error != 0 && older)
            moveWithoutReplacing(place.aside, place.asideName, place.target.get(), place.leaf);
        return error;
    }

    // Takes the successor of `item` back out and puts the older item back, wherever the commit
    // left it. False where the older item is gone (a file replaced without a second name).
    bool undo(const Place& place, const Item& item)
    {
        const int target = place.target.get();
        if (!isInPlace(place, item)) {
            // A folder moved aside, its successor not yet moved in.
            if (!existsAt(target, place.leaf) && existsAt(place.aside, place.asideName))
                return moveWithoutReplacing(place.aside, place.asideName, target, place.leaf) == 0;
            return true;
        }
        if (existsAt(place.staged.get(), place.leaf))
            return exchangeItems(place.staged.get(), place.leaf, target, place.path) == 0;
        if (existsAt(place.aside, place.asideName)) {
            if (!item.folder)
                return plainMove(place.aside, place.asideName, target, place.leaf) == 0;
            if (plainMove(target, place.leaf, place.staged.get(), place.leaf) != 0)
                return false;
            return moveWithoutReplacing(place.aside, place.asideName, target, place.leaf) == 0;
        }
        if (item.olderPresent)
            return false;
        return plainMove(target, place.leaf, place.staged.get(), place.leaf) == 0;
    }

    // Whether undo could put the older item back.
    bool undoable(const Place& place, const Item& item) const
    {
        return !isInPlace(place, item) || existsAt(place.staged.get(), place.leaf) ||
               existsAt(place.aside, place.asideName) || !item.olderPresent;
    }

    // The successor stands at its target: told by what it is, since a kill may come between a
    // step and its mark. Where an older item cannot be told from it (made in the same instant on
    // a file system with coarse times), the one still staged is taken for the successor.
    static bool isInPlace(const Place& place, const Item& item)
    {
        return identityOf(place.target.get(), place.leaf) == item.identity &&
               identityOf(place.staged.get(), place.leaf) != item.identity;
    }

    // Removes the folders the commit made, deepest first; one that holds something stays.
    void removeMade(const std::vector<fs::path>& made) const noexcept
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (UniqueFd parent = openBelow(folderFd_, it->parent_path()))
                ::unlinkat(parent.get(), it->filename().c_str(), AT_REMOVEDIR);
    }

private:
    // What came out is what was judged, unless someone put another item there just then, on a
    // file system without locks.
    int refuseWhatCameOut(const Place& place)
    {
        const std::optional<struct stat> out = statAt(place.staged.get(), place.leaf);
        const std::optional<struct stat> in = statAt(place.target.get(), place.leaf);
        if (out && in && !replaceable(*out, *in)) {
            exchangeItems(place.staged.get(), place.leaf, place.target.get(), place.path);
            refuseOtherKind(place.path, *out, *in);
        }
        return 0;
    }

    UniqueFd openOrMake(int parentFd, const std::string& name, const fs::path& within, JournalWriter* make)
    {
        const fs::path path = folder_ / within;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            UniqueFd opened(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (opened)
                return opened;
            if (errno == ENOTDIR || errno == ELOOP)
                throw FileError(FileAction::replace, path, makeErrorCode(ItemFault::notAFolder));
            if (errno != ENOENT)
                fail(FileAction::replace, path, errno);
            if (make) {
                make->line("made " + encoded(within.string()));
                made_.push_back(within);
            }
            if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST)
                fail(FileAction::makeFolder, path, errno);
        }
        fail(FileAction::replace, path, EEXIST);
    }

    int folderFd_;
    fs::path folder_;
    int stagingFd_;
    UniqueFd aside_;
    bool cannotSwap_ = false;
    std::vector<fs::path> made_;
};

// Flushes the entries of every folder the items lie in, the deepest first. Best effort.
void syncFolders(std::span<const fs::path> names, int folderFd, const fs::path& folder)
{
    std::vector<fs::path> folders;
    for (const fs::path& name : names)
        for (fs::path within = name.parent_path(); !within.empty(); within = within.parent_path())
            if (std::find(folders.begin(), folders.end(), within) == folders.end())
                folders.push_back(within);
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& within : folders)
        if (UniqueFd opened = openBelow(folderFd, within))
            detail::syncFile(opened.get(), folder / within);
    detail::syncFile(folderFd, folder);
}

}  // namespace

void commitStaged(int folderFd, const fs::path& folder, int stagingFd, std::span<const fs::path> names)
{
    if (names.empty())
        return;
    Commit commit(folderFd, folder, stagingFd);
    JournalWriter journal(stagingFd, folder / names.front());
    std::vector<Place> places;
    std::vector<Item> items;
    try {
        for (std::size_t index = 0; index < names.size(); ++index) {
            places.push_back(commit.place(index, names[index], &journal));
            items.push_back(commit.judge(places.back(), names[index]));
            journal.item(items.back());
        }
        journal.ready();
    } catch (...) {
        commit.removeMade(commit.made());
        journal.remove();
        throw;
    }
    for (std::size_t index = 0; index < names.size(); ++index) {
        int error = 0;
        try {
            error = commit.put(places[index], items[index].folder);
        } catch (...) {
            for (std::size_t back = index; back-- > 0;)
                commit.undo(places[back], items[back]);
            commit.removeMade(commit.made());
            journal.remove();
            throw;
        }
        if (error != 0) {
            for (std::size_t back = index; back-- > 0;)
                commit.undo(places[back], items[back]);
            commit.removeMade(commit.made());
            journal.remove();
            fail(FileAction::replace, places[index].path, error);
        }
        journal.done(index);
    }
    // Best effort: the successors are in place and nothing could be undone in one step now.
    syncFolders(names, folderFd, folder);
    journal.remove();
}

bool settleInterruptedCommit(int folderFd, int stagingFd) noexcept
{
    try {
        if (!existsAt(stagingFd, kJournalName))
            return true;
        const std::optional<Journal> journal = readJournal(stagingFd);
        if (!journal)
            return false;  // not one we can read: what it holds stays
        Commit commit(folderFd, fs::path(), stagingFd);
        if (!journal->ready) {
            // Nothing was renamed yet: only the folders made for the items go again.
            commit.removeMade(journal->made);
            return ::unlinkat(stagingFd, kJournalName.c_str(), 0) == 0;
        }
        std::vector<std::optional<Place>> places;
        bool allInPlace = true;
        bool undoable = true;
        for (std::size_t index = 0; index < journal->items.size(); ++index) {
            const Item& item = journal->items[index];
            places.push_back(commit.existingPlace(index, item.name));
            const bool inPlace = places.back() && (journal->done[index] || Commit::isInPlace(*places.back(), item));
            allInPlace = allInPlace && inPlace;
            undoable = undoable && (!inPlace || commit.undoable(*places.back(), item));
        }
        bool settled = true;
        if (undoable && !allInPlace) {
            // Every older item the commit replaced is still at hand: the run is undone.
            for (std::size_t index = journal->items.size(); index-- > 0;)
                if (places[index])
                    settled = commit.undo(*places[index], journal->items[index]) && settled;
            commit.removeMade(journal->made);
        } else {
            // Some older item is gone, or every successor is in place already: it is finished.
            for (std::size_t index = 0; index < journal->items.size(); ++index) {
                const Item& item = journal->items[index];
                std::optional<Place>& place = places[index];
                if (place && (journal->done[index] || Commit::isInPlace(*place, item)))
                    continue;
                // A successor neither staged nor in place was changed there since: it stays.
                if (!place || !existsAt(place->staged.get(), place->leaf))
                    continue;
                settled = commit.put(*place, item.folder) == 0 && settled;
            }
        }
        if (settled)
            ::unlinkat(stagingFd, kJournalName.c_str(), 0);
        return settled;
    } catch (...) {
        return false;
    }
}

}  // namespace glyphmill::files
