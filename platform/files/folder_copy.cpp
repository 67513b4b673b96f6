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
#include "platform/system/system_calls.hpp"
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

bool cannotShareOrCopyInKernel(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM || error == ETXTBSY || error == EBADF;
}

// The bytes of `in` into the empty `out`, read and written by this process.
int copyByReading(int in, int out, const fs::path& to)
{
    std::vector<std::uint8_t> buffer(1 << 18);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (got == 0)
            return 0;
        if (const int error = detail::writeAll(out, {buffer.data(), static_cast<std::size_t>(got)}, to))
            return error;
    }
}

// The bytes of `in` into the empty `out` within the kernel, where the file system can; 0, an
// errno value, or -1 where it cannot and nothing is written yet.
int copyInKernel(int in, int out, std::size_t size)
{
    std::size_t copied = 0;
    while (copied < size) {
        const ssize_t done = system::copyInKernel(in, out, size - copied);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return copied == 0 && cannotShareOrCopyInKernel(errno) ? -1 : errno;
        }
        if (done == 0)
            break;  // the file shrank meanwhile
        copied += static_cast<std::size_t>(done);
    }
    return 0;
}

// A file of its own at `to` with the bytes of `from`: its blocks shared with the original where
// the file system can share them and copies them only when either is written (a reflink), else
// copied, never a second name of the one file, so changing either leaves the other as it is.
UniqueFd copyFile(const fs::path& from, const fs::path& to)
{
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        fail(FileAction::read, from, errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        fail(FileAction::read, from, errno);
    if (const int injected = injectedFault(Step::create, to))
        fail(FileAction::write, to, injected);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        fail(FileAction::write, to, errno);
    if (const int injected = injectedFault(Step::write, to))
        fail(FileAction::write, to, injected);
    if (system::shareBlocks(in.get(), out.get()) == 0)
        return out;
    int error = copyInKernel(in.get(), out.get(), static_cast<std::size_t>(info.st_size));
    if (error < 0) {
        error = copyByReading(in.get(), out.get(), to);
        if (error < 0)
            fail(FileAction::read, from, -error);
    }
    if (error != 0)
        fail(FileAction::write, to, error);
    return out;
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
        if (S_ISLNK(info.st_mode) && ::stat(source.c_str(), &info) != 0)
            fail(FileAction::read, source, errno);
        if (S_ISDIR(info.st_mode)) {
            copyFolder(source, copy);
        } else if (S_ISREG(info.st_mode)) {
            unflushed.push_back({copy, copyFile(source, copy)});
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
