// Loaded into a generation and every program it starts (LD_PRELOAD), this counts the calls
// that change the file system or flush it, across all of those processes, and kills the whole
// process group right after the N-th: a kill at a chosen point instead of a lucky moment.
//   GLYPHMILL_KILL_COUNTER=FILE  an 8-byte file shared by the processes, holding the count
//   GLYPHMILL_KILL_AT=N          kill after the N-th counted call; without it only count
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// RTLD_NEXT searches the libraries loaded after this one. Calling the function by its plain name
// would enter the wrapper again and recurse.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

// The file is mapped once per process, and MAP_SHARED lets the processes add to the same number.
// Without the variable, or if opening or mapping fails, the result is null and calls pass through
// uncounted. The file must already hold eight bytes, as nothing here creates or extends it.
std::uint64_t* sharedCounter()
{
    static std::uint64_t* counter = [] {
        const char* file = std::getenv("GLYPHMILL_KILL_COUNTER");
        if (!file)
            return static_cast<std::uint64_t*>(nullptr);
        // Goes straight to the next open rather than through the wrapper below. The descriptor can
        // be closed after mapping, because the mapping outlives it.
        static const OpenFn openReal = real<OpenFn>("open");
        const int fd = openReal(file, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return static_cast<std::uint64_t*>(nullptr);
        void* mapped = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return mapped == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(mapped);
    }();
    return counter;
}

// The real call has finished by the time its result arrives here, so a kill lands after its
// effect. Failed calls count too, since the result is not examined.
template <typename R>
R counted(R result)
{
    std::uint64_t* counter = sharedCounter();
    if (!counter)
        return result;
    // The atomic add gives each call its own number across processes. From a zeroed file with N=3,
    // only the call that gets 3 matches.
    const std::uint64_t n = __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
    // An unparsable value becomes 0, which no call matches because numbering starts at 1.
    // Signalling process 0 reaches the caller's whole group, so the run needs a group of its own
    // or its launcher dies with it.
    static const char* at = std::getenv("GLYPHMILL_KILL_AT");
    if (at && n == std::strtoull(at, nullptr, 10))
        ::kill(0, SIGKILL);
    return result;
}

// Opening an existing file without O_CREAT changes no folder entry and is left uncounted.
bool creates(int flags)
{
    return (flags & O_CREAT) != 0;
}

// Callers pass a mode only with these flags, and reading an absent variadic argument is undefined.
// O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; otherwise a plain folder
// open would match.
mode_t modeFrom(int flags, va_list arguments)
{
    return creates(flags) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    static const OpenFn next = real<OpenFn>("open");
    // The mode is handed on in either case; open ignores it when the flags do not call for one.
    const int fd = next(path, flags, mode);
    return creates(flags) ? counted(fd) : fd;
}

// A separate symbol in glibc, used by programs built for large files, so wrapping open alone would
// miss them.
int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    static const OpenFn next = real<OpenFn>("open64");
    const int fd = next(path, flags, mode);
    return creates(flags) ? counted(fd) : fd;
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    static const OpenAtFn next = real<OpenAtFn>("openat");
    const int fd = next(folder, path, flags, mode);
    return creates(flags) ? counted(fd) : fd;
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    static const OpenAtFn next = real<OpenAtFn>("openat64");
    const int fd = next(folder, path, flags, mode);
    return creates(flags) ? counted(fd) : fd;
}

// Both signature and call carry their own parentheses: for rename they become the parameter list
// and next(a, b), while #name supplies the string to look up.
#define GLYPHMILL_COUNTED(name, signature, call)                                                                     \
    int name signature                                                                                               \
    {                                                                                                                \
        static const auto next = real<int(*) signature>(#name);                                                      \
        return counted(next call);                                                                                   \
    }

// Plain writes are not in this list, so data written between two listed calls has no kill point of
// its own.
GLYPHMILL_COUNTED(mkdir, (const char* a, mode_t b), (a, b))
GLYPHMILL_COUNTED(mkdirat, (int a, const char* b, mode_t c), (a, b, c))
GLYPHMILL_COUNTED(rmdir, (const char* a), (a))
GLYPHMILL_COUNTED(unlink, (const char* a), (a))
GLYPHMILL_COUNTED(unlinkat, (int a, const char* b, int c), (a, b, c))
GLYPHMILL_COUNTED(rename, (const char* a, const char* b), (a, b))
GLYPHMILL_COUNTED(renameat, (int a, const char* b, int c, const char* d), (a, b, c, d))
GLYPHMILL_COUNTED(renameat2, (int a, const char* b, int c, const char* d, unsigned e), (a, b, c, d, e))
GLYPHMILL_COUNTED(link, (const char* a, const char* b), (a, b))
GLYPHMILL_COUNTED(linkat, (int a, const char* b, int c, const char* d, int e), (a, b, c, d, e))
GLYPHMILL_COUNTED(symlink, (const char* a, const char* b), (a, b))
GLYPHMILL_COUNTED(symlinkat, (const char* a, int b, const char* c), (a, b, c))
GLYPHMILL_COUNTED(fsync, (int a), (a))
GLYPHMILL_COUNTED(fdatasync, (int a), (a))

}  // extern "C"
