#include "platform/files/folder_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

// Flushes overlap on this many threads at most; more buys nothing on one disk.
constexpr std::size_t kFlushThreads = 8;
// Files made and not yet flushed, each holding a descriptor open.
constexpr std::size_t kUnflushedAtMost = 64;

// A file of the copy, made but not yet flushed.
struct Unflushed {
    fs::path path;
    UniqueFd fd;
};

UniqueFd copyFile(const fs::path& from, const fs::path& to)
{
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        fail(FileAction::read, from, errno);
    if (const int injected = injectedFault(Step::create, to))
        fail(FileAction::write, to, injected);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        fail(FileAction::write, to, errno);

    std::vector<std::uint8_t> buffer(1 << 18);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(FileAction::read, from, errno);
        }
        if (got == 0)
            break;
        if (const int error = detail::writeAll(out.get(), {buffer.data(), static_cast<std::size_t>(got)}, to))
            fail(FileAction::write, to, error);
    }
    return out;
}

// The errors with which a file system says it makes no second names here, or not for this
// file; the file is copied instead. Any other error would stop a copy too.
bool linksUnavailable(int error)
{
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP ||
           error == ENOSYS;
}

// The group a file made in `folder` gets: the folder's own where it passes it on (setgid).
gid_t groupOfNewFiles(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISGID) != 0)
        return info.st_gid;
    return ::getegid();
}

// A second name for the file `from` at `to`, or nothing where the file system makes none, or
// where the file cannot take `group`, the group a copy made there would have.
UniqueFd linkFile(const fs::path& from, const fs::path& to, gid_t group)
{
    const int injected = injectedFault(Step::link, to);
    // linkat without a flag never follows a link, where link(2) does on some systems.
    const int error =
        injected ? injected : (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno);
    if (linksUnavailable(error))
        return {};
    if (error != 0)
        fail(FileAction::write, to, error);
    // Opened as the copy would have read it, only to flush it.
    UniqueFd fd(::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        fail(FileAction::write, to, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_gid != group &&
        ::fchown(fd.get(), static_cast<uid_t>(-1), group) != 0) {
        ::unlink(to.c_str());
        return {};
    }
    return fd;
}

// Flushes the files on a few threads at once, so that their writes and the journal commits
// they wait for overlap instead of queueing. Throws for the first failing file in order.
void flushAll(std::vector<Unflushed>& files)
{
    std::vector<int> errors(files.size(), 0);
    threads::forEachIndex(files.size(), kFlushThreads,
                          [&](std::size_t i) { errors[i] = detail::syncFile(files[i].fd.get(), files[i].path); });
    for (std::size_t i = 0; i < files.size(); ++i)
        if (errors[i] != 0)
            fail(FileAction::write, files[i].path, errors[i]);
    files.clear();
}

}  // namespace

void copyFolder(const fs::path& from, const fs::path& to)
{
    if (const int injected = injectedFault(Step::makeFolder, to))
        fail(FileAction::makeFolder, to, injected);
    if (::mkdir(to.c_str(), 0777) != 0)
        fail(FileAction::makeFolder, to, errno);

    const gid_t group = groupOfNewFiles(to);
    std::vector<Unflushed> unflushed;
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error)
        fail(FileAction::read, from, error.value());
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path source = entries->path();
        const fs::path copy = to / source.filename();
        struct stat info {};
        if (::lstat(source.c_str(), &info) != 0)
            fail(FileAction::read, source, errno);
        // Only a file that is itself in the folder is shared: one reached through a link may be
        // anybody's, and a second name would tie the copy to it.
        const bool shareable = S_ISREG(info.st_mode);
        if (S_ISLNK(info.st_mode) && ::stat(source.c_str(), &info) != 0)
            fail(FileAction::read, source, errno);
        if (S_ISDIR(info.st_mode)) {
            copyFolder(source, copy);
        } else if (S_ISREG(info.st_mode)) {
            UniqueFd made = shareable ? linkFile(source, copy, group) : UniqueFd();
            unflushed.push_back({copy, made ? std::move(made) : copyFile(source, copy)});
            if (unflushed.size() == kUnflushedAtMost)
                flushAll(unflushed);
        } else {
            fail(FileAction::read, source, EINVAL);
        }
    }
    if (error)
        fail(FileAction::read, from, error.value());
    flushAll(unflushed);
    syncFolder(to);
}

}  // namespace glyphmill::files
