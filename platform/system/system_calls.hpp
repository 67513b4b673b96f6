#pragma once

// The calls that only some systems have, each behind a plain function. A Linux build compiles
// linux_calls.cpp, a macOS build macos_calls.cpp; nothing else in the tree includes a system's
// own headers for these. Where a function returns an int, it is 0 or an errno value.

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace glyphmill::system {

// Moves `from` (in the folder open as `fromFd`) to `to` (in `toFd`) only if nothing stands under
// `to`: EEXIST if something does, ENOTSUP where the system cannot promise it, so the caller checks
// under its own lock instead.
int renameWithoutReplacing(int fromFd, const char* from, int toFd, const char* to) noexcept;

// Swaps the two items in one step; ENOTSUP where the system or file system cannot.
int exchangeNames(int fromFd, const char* from, int toFd, const char* to) noexcept;

// A descriptor that keeps a file's blocks alive while its name is taken, without opening it for
// reading or writing; -1 where the system has no such descriptor (nothing is held then).
int holdWithoutOpening(int folderFd, const char* name) noexcept;

// Makes the empty file `out` share the blocks of `in` (a reflink); ENOTSUP where it cannot.
int shareBlocks(int in, int out) noexcept;

// Copies up to `count` bytes from `in` to `out` at their offsets without passing them through
// this process: the number copied, or -1 with errno set (ENOSYS where the system has no such call,
// and the caller reads and writes instead).
ssize_t copyInKernel(int in, int out, std::size_t count) noexcept;

// What tells one folder from another however it is named: its inode and, where the file system
// keeps it, its birth.
struct FolderIdentity {
    unsigned long long inode = 0;
    bool born = false;
    long long birthSeconds = 0;
    unsigned birthNanoseconds = 0;
};
std::optional<FolderIdentity> identityOf(int fd) noexcept;

// Asks that this process be killed when the thread that started it ends. Called in a child
// between fork and exec; 0 where the system has no such rule (nothing is asked then).
int dieWithStartingThread() noexcept;

// Asks for the `length` bytes at `start` (on a 2 MiB boundary) to be made of huge pages; nothing
// where the system has none.
void adviseHugePages(void* start, std::size_t length) noexcept;

// Has the system make every page of the `length` bytes at `start` at once, as writing to each
// would, in one call instead of a fault a page; nothing where it cannot (the pages come as touched).
void populateForWriting(void* start, std::size_t length) noexcept;

// A pipe whose two ends close on exec; 0 or an errno value.
int closeOnExecPipe(int fds[2]) noexcept;

// A descriptor that becomes readable when one of `signals` (blocked by the caller) arrives, or -1
// with errno set; closed with close.
int watchSignals(const sigset_t& signals) noexcept;
// The signal waiting on a descriptor of watchSignals once it is readable, taking it; 0 if none
// could be read.
int takeSignal(int fd) noexcept;

// Starts `run(argument)` on a new thread, as pthread_create does (0 or its error), placed away
// from the processor the calling thread is on: the system would often queue it there, behind the
// caller, until the caller stops or is moved, which held new threads back by milliseconds while
// their starter kept busy. Once running, the thread may run on every processor its starter may.
// Where the system cannot place threads, it is started as pthread_create would.
int startThreadAway(pthread_t* thread, void* (*run)(void*), void* argument) noexcept;

// How many processors this process may run on, where the system tells it.
std::optional<std::size_t> processorsAllowed() noexcept;

// The process's file creation mask read without setting it (setting it would change it for every
// thread for a moment); nothing where the system cannot tell it that way.
std::optional<unsigned> creationMaskWithoutSetting() noexcept;

// Room that several processes can map, held by the descriptor returned (closing on exec; the
// caller hands it to a child on purpose), `bytes` long and reading as zeros; -1 with errno set
// where it cannot be had (ENOSYS where the system has none that a child can be handed).
int sharedMemory(std::size_t bytes) noexcept;

// For a word in room that other processes map too: waits while it still reads `seen`, up to
// about `timeoutMicroseconds` and maybe less (the caller looks again); wakes every process
// waiting on it. Where the system has no such wait, the wait is a short sleep.
void awaitSharedWord(const std::atomic<std::uint32_t>& word, std::uint32_t seen, long timeoutMicroseconds) noexcept;
void wakeSharedWord(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace glyphmill::system
