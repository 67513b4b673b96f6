#include "engine/command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/icon_generator_error.hpp"
#include "engine/scope_exit.hpp"
#include "engine/texts.hpp"
#include "engine/utf8.hpp"
#include "platform/files/file_error_line.hpp"
#include "platform/files/unique_fd.hpp"

extern char** environ;

namespace glyphmill::engine {
namespace {

using files::UniqueFd;

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Both ends close on exec, so no pipe of one run reaches a child of another run on another thread.
int makePipe(Pipe& pipe)
{
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0)
        return errno;
    for (int fd : fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
#endif
    pipe.readEnd = UniqueFd(fds[0]);
    pipe.writeEnd = UniqueFd(fds[1]);
    return 0;
}

std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

class SpawnSettings {
public:
    SpawnSettings()
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings()
    {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }

    // Standard output and error go to the two pipes, standard input stays the caller's, and no
    // other descriptor of this process reaches the child. The child starts with every signal at
    // its default and none blocked, whatever the calling thread had set up.
    int configure(int outputFd, int errorFd)
    {
        int result = ::posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO);
        if (result == 0)
            result = ::posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
        if (result == 0)
            result = ::posix_spawn_file_actions_addinherit_np(&actions_, STDIN_FILENO);
#else
        if (result == 0)
            result = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
        sigset_t signals;
        sigemptyset(&signals);
        if (result == 0)
            result = ::posix_spawnattr_setsigmask(&attributes_, &signals);
        sigfillset(&signals);
        sigdelset(&signals, SIGKILL);
        sigdelset(&signals, SIGSTOP);
        if (result == 0)
            result = ::posix_spawnattr_setsigdefault(&attributes_, &signals);
        if (result == 0)
            result = ::posix_spawnattr_setflags(&attributes_, flags);
        return result;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Reads both pipes until the child has closed them, so a child that writes a lot to either one
// never blocks on a full pipe. Standard output is thrown away.
std::string drainKeepingErrors(UniqueFd output, UniqueFd errors)
{
    std::string kept;
    char buffer[1 << 16];
    pollfd watched[2] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd& entry : watched) {
            if (entry.fd < 0 || entry.revents == 0)
                continue;
            const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                entry.fd = -1;  // end of stream, or a read error that would only repeat
                continue;
            }
            if (&entry == &watched[1])
                kept.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return kept;
}

int waitForExit(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Waits for the child to exit but leaves it unreaped, so its process id cannot yet be taken by
// another process while a cancellation might still signal it.
void waitUntilExited(pid_t child)
{
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            return;
    }
}

}  // namespace

void RunCancellation::cancel() noexcept
{
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (child_ > 0 && !ended_ && !killed_) {
        ::kill(child_, SIGKILL);
        killed_ = true;
    }
}

void runCommand(const std::string& executable, const std::vector<std::string>& arguments)
{
    RunCancellation never;
    runCommand(executable, arguments, never);
}

void runCommand(const std::string& executable, const std::vector<std::string>& arguments,
                RunCancellation& cancellation)
{
    const auto launchFailed = [&](int error) {
        return IconGeneratorError::commandFailed(executable, systemMessage(error));
    };

    Pipe output;
    Pipe errors;
    if (int error = makePipe(output); error != 0)
        throw launchFailed(error);
    if (int error = makePipe(errors); error != 0)
        throw launchFailed(error);

    SpawnSettings settings;
    if (int error = settings.configure(output.writeEnd.get(), errors.writeEnd.get()); error != 0)
        throw launchFailed(error);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Started under the cancellation's lock, so a cancellation either comes first and nothing
    // starts, or finds the child's id.
    pid_t child = 0;
    {
        const std::lock_guard lock(cancellation.mutex_);
        if (cancellation.cancelled_)
            throw CommandCancelled();
        // posix_spawn reports a failed exec (missing file, no execute permission, not a program)
        // as its own result, so the child's exit status is only ever the program's.
        if (int error = ::posix_spawn(&child, executable.c_str(), settings.actions(), settings.attributes(),
                                      argv.data(), environ);
            error != 0)
            throw launchFailed(error);
        cancellation.child_ = child;
    }

    bool reaped = false;
    ScopeExit reapOnUnwind([&] {
        if (!reaped)
            waitForExit(child);
    });

    output.writeEnd.reset();
    errors.writeEnd.reset();
    const std::string errorText = drainKeepingErrors(std::move(output.readEnd), std::move(errors.readEnd));
    waitUntilExited(child);
    bool killed = false;
    {
        const std::lock_guard lock(cancellation.mutex_);
        cancellation.ended_ = true;
        killed = cancellation.killed_;
    }
    const int status = waitForExit(child);
    reaped = true;

    if (killed)
        throw CommandCancelled();
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    // A file the tool could not read or write is told as the file layer tells it, for the caller
    // to name the file as the user knows it.
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == files::kFileErrorStatus)
        if (std::optional<files::FileError> fileError = files::parseFileErrorLine(errorText))
            throw *fileError;
    const bool readable = isValidUtf8(errorText);
    if (status >= 0 && WIFSIGNALED(status)) {
        // The signal is the reason; whatever the program managed to say before comes after it.
        std::string message = killedBySignalText(WTERMSIG(status));
        if (readable && !errorText.empty())
            message += "\n\n" + errorText;
        throw IconGeneratorError::commandFailed(executable, message);
    }
    throw IconGeneratorError::commandFailed(executable, readable ? errorText : std::string(kUnknownErrorText));
}

}  // namespace glyphmill::engine
