// The macOS side of system_calls.hpp: plain POSIX where it has what Linux does, nothing where it
// has not. Not built on Linux; kept small so it can be read whole before its first macOS build.

#include <fcntl.h>
#include <sys/event.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>

#include "platform/system/system_calls.hpp"

namespace glyphmill::system {

int renameWithoutReplacing(int, const char*, int, const char*) noexcept
{
    return ENOTSUP;  // the callers check under their folder's lock and rename
}

int exchangeNames(int, const char*, int, const char*) noexcept
{
    return ENOTSUP;  // the callers replace in two renames
}

int holdWithoutOpening(int, const char*) noexcept
{
    errno = ENOTSUP;
    return -1;
}

int shareBlocks(int, int) noexcept
{
    return ENOTSUP;
}

ssize_t copyInKernel(int, int, std::size_t) noexcept
{
    errno = ENOSYS;  // the callers read and write
    return -1;
}

std::optional<FolderIdentity> identityOf(int fd) noexcept
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    FolderIdentity identity;
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.born = true;
    identity.birthSeconds = static_cast<long long>(info.st_birthtimespec.tv_sec);
    identity.birthNanoseconds = static_cast<unsigned>(info.st_birthtimespec.tv_nsec);
    return identity;
}

int dieWithStartingThread() noexcept
{
    return 0;
}

void adviseHugePages(void*, std::size_t) noexcept {}

int closeOnExecPipe(int fds[2]) noexcept
{
    if (::pipe(fds) != 0)
        return errno;
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            return error;
        }
    }
    return 0;
}

// A kqueue records a signal sent to the process even while every thread blocks it.
int watchSignals(const sigset_t& signals) noexcept
{
    const int queue = ::kqueue();
    if (queue < 0)
        return -1;
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&signals, number) != 1)
            continue;
        struct kevent change {};
        EV_SET(&change, number, EVFILT_SIGNAL, EV_ADD, 0, 0, nullptr);
        if (::kevent(queue, &change, 1, nullptr, 0, nullptr) != 0) {
            const int error = errno;
            ::close(queue);
            errno = error;
            return -1;
        }
    }
    return queue;
}

int takeSignal(int fd) noexcept
{
    struct kevent event {};
    const timespec none{0, 0};
    if (::kevent(fd, nullptr, 0, &event, 1, &none) != 1)
        return 0;
    return static_cast<int>(event.ident);
}

int startThreadAway(pthread_t* thread, void* (*run)(void*), void* argument) noexcept
{
    return ::pthread_create(thread, nullptr, run, argument);  // it has no say in where threads run
}

std::optional<std::size_t> processorsAllowed() noexcept
{
    return std::nullopt;  // the caller asks the standard library
}

std::optional<unsigned> creationMaskWithoutSetting() noexcept
{
    return std::nullopt;  // the caller sets the mask and puts it back
}

void populateForWriting(void*, std::size_t) noexcept {}

int sharedMemory(std::size_t) noexcept
{
    errno = ENOSYS;  // each child does the work itself
    return -1;
}

void awaitSharedWord(const std::atomic<std::uint32_t>& word, std::uint32_t seen, long) noexcept
{
    if (word.load(std::memory_order_acquire) == seen) {
        const timespec pause{0, 100 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void wakeSharedWord(std::atomic<std::uint32_t>&) noexcept {}

}  // namespace glyphmill::system
