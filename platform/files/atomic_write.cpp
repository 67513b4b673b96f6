/*
 * Replaces a file as a whole: content goes to a claimed temporary file in the target's folder and
 * is then renamed over the target. The detail functions return 0 or an errno value, which
 * PendingFile turns into a FileError on the target. A caller writes as often as needed and commits
 * once; the destructor removes what was not committed. Syncing the folder is a separate step after
 * the rename.
 */
#include "platform/files/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;

namespace detail {

int writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) noexcept
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (const int injected = injectedFault(Step::write, path))
            return injected;
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A call may take fewer bytes than offered: of 10 with n = 4, the next pass offers the
        // remaining 6 from offset 4.
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int syncFile(int fd, const fs::path& path) noexcept
{
    if (const int injected = injectedFault(Step::sync, path))
        return injected;
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // A file system that cannot sync (some network and virtual ones) has nothing to flush.
        return errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    }
    return 0;
}

int renameItem(const fs::path& from, const fs::path& to) noexcept
{
    if (const int injected = injectedFault(Step::rename, to))
        return injected;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace detail

namespace {

fs::path folderOf(const fs::path& file)
{
    // A bare name such as "a.png" has an empty parent path, which cannot be opened as a folder, so
    // "." stands for it.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

ClaimedItem claimBeside(const fs::path& target)
{
    try {
        return createClaimedFile(folderOf(target));
    } catch (const FileError& error) {
        throw error.at(target);
    }
}

}  // namespace

// target_ is declared before temporary_ and so is initialised first; claimBeside reads it.
PendingFile::PendingFile(fs::path target) : target_(std::move(target)), temporary_(claimBeside(target_)) {}

// The exchange surely empties the other object's path, so its destructor does not unlink the file
// this one now owns.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_{std::exchange(other.temporary_.path, {}),
                                                    std::move(other.temporary_.fd)},
      flushed_(other.flushed_)
{
}

PendingFile::~PendingFile()
{
    if (!temporary_.path.empty())
        ::unlink(temporary_.path.c_str());
}

void PendingFile::write(std::span<const std::uint8_t> bytes)
{
    // Cleared before writing, so a write that fails halfway also leaves the file counted as
    // unflushed.
    flushed_ = false;
    if (const int error = detail::writeAll(temporary_.fd.get(), bytes, target_))
        fail(FileAction::write, target_, error);
}

void PendingFile::flush()
{
    if (const int error = detail::syncFile(temporary_.fd.get(), target_))
        fail(FileAction::write, target_, error);
    flushed_ = true;
}

void PendingFile::commit(Durability durability)
{
    // The sync has to come before the rename, or a crash could leave the target's name on
    // incomplete content. A failure in either step leaves the path set for the destructor to
    // remove.
    if (durability == Durability::onDisk && !flushed_)
        if (const int error = detail::syncFile(temporary_.fd.get(), target_))
            fail(FileAction::write, target_, error);
    // The descriptor, and with it the claim, stays until the hidden name is gone, so no sweep
    // can take the file in between.
    if (const int error = detail::renameItem(temporary_.path, target_))
        fail(FileAction::write, target_, error);
    temporary_.path.clear();
    temporary_.fd.reset();  // the content is on the disk or left to the system, so closing cannot lose any
}

void writeFileAtomically(const fs::path& file, std::span<const std::uint8_t> bytes, Durability durability)
{
    if (durability == Durability::onDisk) {
        // The other overload also syncs the folder after the commit, which the in-memory route
        // below leaves out.
        writeFileAtomically(file, [bytes](PendingFile& pending) { pending.write(bytes); });
        return;
    }
    PendingFile pending(file);
    pending.write(bytes);
    pending.commit(Durability::inMemory);
}

void writeFileAtomically(const fs::path& file, const std::function<void(PendingFile&)>& produce)
{
    PendingFile pending(file);
    produce(pending);
    pending.commit();
    // The rename is done by now: an error from here means the new content has its name, but the
    // folder's entry may not be on the disk.
    try {
        syncFolder(folderOf(file));
    } catch (const FileError& error) {
        throw error.at(file);
    }
}

void syncFolder(const fs::path& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        fail(FileAction::write, folder, errno);
    if (const int error = detail::syncFile(fd.get(), folder))
        fail(FileAction::write, folder, error);
}

}  // namespace glyphmill::files
