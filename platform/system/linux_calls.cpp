// The Linux side of system_calls.hpp.

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "platform/system/system_calls.hpp"

namespace glyphmill::system {

// Returns 0 or an error number. A name already taken at the destination comes back as EEXIST, with
// both files left as they were.
int renameWithoutReplacing(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // A kernel or file system without the flag can answer in three ways; folding them into ENOTSUP
    // gives callers one value to fall back on.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ? ENOTSUP : error;
}

int exchangeNames(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    return ::renameat2(fromFd, from, toFd, to, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int holdWithoutOpening(int folderFd, const char* name) noexcept
{
    // With O_PATH, O_NOFOLLOW yields a descriptor of a symbolic link itself rather than failing on
    // it. The caller closes the descriptor.
    return ::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int shareBlocks(int in, int out) noexcept
{
    // The request goes to the destination's descriptor and takes the source as its argument, the
    // reverse of this function's parameter order.
    return ::ioctl(out, FICLONE, in) == 0 ? 0 : errno;
}

ssize_t copyInKernel(int in, int out, std::size_t count) noexcept
{
    // Null offsets make both descriptors' own positions advance, so a caller can continue after a
    // short count; 0 means the source is at its end.
    return ::copy_file_range(in, nullptr, out, nullptr, count, 0);
}

std::optional<FolderIdentity> identityOf(int fd) noexcept
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    FolderIdentity identity;
    identity.inode = info.stx_ino;
    // A file system may keep no birth time. The mask tells whether one was filled in, so an absent
    // time isn't mistaken for a real one.
    identity.born = (info.stx_mask & STATX_BTIME) != 0;
    if (identity.born) {
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    return identity;
}

int dieWithStartingThread() noexcept
{
    // The signal follows the end of the thread that created this process, even if that thread's
    // process lives on.
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 ? 0 : errno;
}

void adviseHugePages(void* start, std::size_t length) noexcept
{
    ::madvise(start, length, MADV_HUGEPAGE);
}

int closeOnExecPipe(int fds[2]) noexcept
{
    return ::pipe2(fds, O_CLOEXEC) == 0 ? 0 : errno;
}

int watchSignals(const sigset_t& signals) noexcept
{
    // The signals must be blocked in the threads, or they are delivered the ordinary way instead
    // of waiting to be read here.
    return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

int takeSignal(int fd) noexcept
{
    signalfd_siginfo info{};
    if (::read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    return static_cast<int>(info.ssi_signo);
}

namespace {

// What a thread started away needs to come back: its body, and its starter's processors.
struct AwayStart {
    void* (*run)(void*);
    void* argument;
    cpu_set_t processors;
};

void* comeBackAndRun(void* start) noexcept
{
    // Copied and freed before the body runs, so nothing leaks if the body ends the thread without
    // returning.
    const AwayStart away = *static_cast<AwayStart*>(start);
    delete static_cast<AwayStart*>(start);
    ::sched_setaffinity(0, sizeof away.processors, &away.processors);
    return away.run(away.argument);
}

}  // namespace

int startThreadAway(pthread_t* thread, void* (*run)(void*), void* argument) noexcept
{
    cpu_set_t processors;
    const int here = ::sched_getcpu();
    if (here < 0 || ::sched_getaffinity(0, sizeof processors, &processors) != 0)
        return ::pthread_create(thread, nullptr, run, argument);
    cpu_set_t elsewhere = processors;
    CPU_CLR(here, &elsewhere);
    // With processors 0 to 3 allowed and the caller on 2, the thread starts on 0, 1 or 3, then
    // regains all four. With only 2 allowed, nothing is left and a plain thread is made.
    auto* start = CPU_COUNT(&elsewhere) == 0 ? nullptr : new (std::nothrow) AwayStart{run, argument, processors};
    if (!start)
        return ::pthread_create(thread, nullptr, run, argument);
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes)) {
        delete start;
        return error;
    }
    int error = ::pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
    if (error == 0)
        error = ::pthread_create(thread, &attributes, comeBackAndRun, start);
    ::pthread_attr_destroy(&attributes);
    // Once the thread exists it owns the start record and frees it; only a failed creation leaves
    // it to be freed here.
    if (error != 0)
        delete start;
    return error;
}

std::optional<std::size_t> processorsAllowed() noexcept
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return std::nullopt;
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
}

std::optional<unsigned> creationMaskWithoutSetting() noexcept
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return std::nullopt;
    char line[256];
    unsigned mask = 0;
    bool found = false;
    // The value is octal: "0022" is read as 18. The format's space also matches the tab after the
    // colon.
    while (!found && std::fgets(line, sizeof line, status))
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    return found ? std::optional<unsigned>(mask) : std::nullopt;
}

void populateForWriting(void* start, std::size_t length) noexcept
{
#ifdef MADV_POPULATE_WRITE
    ::madvise(start, length, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)length;
#endif
}

int sharedMemory(std::size_t bytes) noexcept
{
    const int fd = ::memfd_create("glyphmill-shared", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        // Closing may overwrite errno, and the caller needs the reason the sizing failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Not the private futex operations the standard library's waits use: those only meet waiters of
// the same process.
void awaitSharedWord(const std::atomic<std::uint32_t>& word, std::uint32_t seen, long timeoutMicroseconds) noexcept
{
    // 1500000 microseconds become 1 second and 500000000 nanoseconds. The kernel sleeps only if
    // the word still equals the seen value, so a change just before the call isn't missed; waits
    // can also end early, so callers must recheck the word.
    const timespec timeout{timeoutMicroseconds / 1000000, (timeoutMicroseconds % 1000000) * 1000};
    ::syscall(SYS_futex, &word, FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

// The word must be changed before this call, or a woken waiter finds the old value and sleeps
// again.
void wakeSharedWord(std::atomic<std::uint32_t>& word) noexcept
{
    ::syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace glyphmill::system
