#include "engine/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system/system_calls.hpp"

#if defined(__APPLE__)
#include <spawn.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace glyphmill::engine {

#if defined(__APPLE__)

int startChild(const char* executable, char* const argv[], char* const envp[], int outputFd, int errorFd,
               pid_t& child, int handedFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    int result = ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    if (result == 0)
        result = ::posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    if (result == 0)
        result = ::posix_spawn_file_actions_addinherit_np(&actions, STDIN_FILENO);
    if (result == 0 && handedFd > STDERR_FILENO)
        result = handedFd == kHandedDescriptor
                     ? ::posix_spawn_file_actions_addinherit_np(&actions, kHandedDescriptor)
                     : ::posix_spawn_file_actions_adddup2(&actions, handedFd, kHandedDescriptor);
    sigset_t signals;
    sigemptyset(&signals);
    if (result == 0)
        result = ::posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    if (result == 0)
        result = ::posix_spawnattr_setsigdefault(&attributes, &signals);
    if (result == 0)
        result = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_CLOEXEC_DEFAULT);
    if (result == 0)
        result = ::posix_spawn(&child, executable, &actions, &attributes, argv, envp);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return result;
}

#else

namespace {

// Runs in the child of vfork, on the parent's memory while the parent waits: only system calls,
// no allocation, no return.
[[noreturn]] void becomeTool(const char* executable, char* const argv[], char* const envp[], int outputFd,
                             int errorFd, int handedFd, int reportFd, pid_t parent, int descriptorLimit)
{
    const auto fail = [&reportFd](int error) {
        while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {}
        ::_exit(127);
    };
    // Dies with the thread that started it; a parent already gone before the request took hold
    // is caught by asking for the parent afterwards.
    if (const int error = system::dieWithStartingThread())
        fail(error);
    if (::getppid() != parent)
        ::_exit(127);

    // The handlers are the child's own copies, so resetting them leaves the parent's alone; every
    // signal stays blocked until then, so none of the parent's handlers runs in here.
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP)
            continue;
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(number, &standard, nullptr);  // fails only for the C library's own signals
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // A pipe already on its standard number keeps it; dup2 would leave it closing on exec.
    for (const auto& [from, to] : {std::pair{outputFd, STDOUT_FILENO}, std::pair{errorFd, STDERR_FILENO}}) {
        if (from == to ? ::fcntl(from, F_SETFD, 0) != 0 : ::dup2(from, to) < 0)
            fail(errno);
    }
    int firstClosed = STDERR_FILENO + 1;
    if (handedFd > STDERR_FILENO) {
        // The report pipe must not be the one replaced.
        if (reportFd == kHandedDescriptor &&
            (reportFd = ::fcntl(reportFd, F_DUPFD_CLOEXEC, kHandedDescriptor + 1)) < 0)
            ::_exit(127);
        if (handedFd == kHandedDescriptor ? ::fcntl(handedFd, F_SETFD, 0) != 0
                                          : ::dup2(handedFd, kHandedDescriptor) < 0)
            fail(errno);
        firstClosed = kHandedDescriptor + 1;
    }
    // Everything else closes on exec; the report pipe only then, so a failed exec can be told.
    if (::close_range(static_cast<unsigned>(firstClosed), ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = firstClosed; fd < descriptorLimit; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(executable, argv, envp);
    fail(errno);
    ::_exit(127);
}

// The descriptor numbers to go through where close_range is missing.
int openDescriptorLimit()
{
    rlimit limit{};
    constexpr int kAtMost = 1 << 16;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(kAtMost))
        return static_cast<int>(limit.rlim_cur);
    return kAtMost;
}

}  // namespace

int startChild(const char* executable, char* const argv[], char* const envp[], int outputFd, int errorFd,
               pid_t& child, int handedFd)
{
    int report[2];
    if (const int error = system::closeOnExecPipe(report))
        return error;
    const int descriptorLimit = openDescriptorLimit();
    const pid_t parent = ::getpid();

    // vfork rather than fork: the child borrows this process's memory until its exec instead of
    // copying its page tables, which costs milliseconds in a large process and write faults in
    // every thread afterwards. Until the child has reset its handlers every signal is blocked,
    // since a handler run in the child would run on this process's memory.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int savedErrno = errno;
    const pid_t started = ::vfork();
    if (started == 0)
        becomeTool(executable, argv, envp, outputFd, errorFd, handedFd, report[1], parent, descriptorLimit);
    const int startError = started < 0 ? errno : 0;
    errno = savedErrno;  // the child ran on this thread's memory, its errno included
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (started < 0) {
        ::close(report[0]);
        return startError;
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        // Not a tool that ran: told as the exec's failure, with nothing left to reap.
        while (::waitpid(started, nullptr, 0) < 0 && errno == EINTR) {}
        return error;
    }
    child = started;
    return 0;
}

#endif

}  // namespace glyphmill::engine
