#include "engine/command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/child_process.hpp"
#include "engine/icon_generator_error.hpp"
#include "engine/scope_exit.hpp"
#include "engine/texts.hpp"
#include "engine/utf8.hpp"
#include "platform/files/file_error_line.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/system/system_calls.hpp"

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
    if (const int error = system::closeOnExecPipe(fds))
        return error;
    pipe.readEnd = UniqueFd(fds[0]);
    pipe.writeEnd = UniqueFd(fds[1]);
    return 0;
}

std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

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

// This process's environment with `added` in place of any variables of the same names.
std::vector<char*> childEnvironment(const std::vector<std::string>& added)
{
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<char*> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (std::none_of(added.begin(), added.end(), [&](const std::string& a) { return nameOf(a) == name; }))
            entries.push_back(*entry);
    }
    for (const std::string& entry : added)
        entries.push_back(const_cast<char*>(entry.c_str()));
    entries.push_back(nullptr);
    return entries;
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

// Every run under way in this process, for stopEveryRun.
class RunningCommands {
public:
    static RunningCommands& instance()
    {
        static RunningCommands running;
        return running;
    }

    // False once the process is stopping: the run must not start.
    bool enter(RunCancellation& run)
    {
        const std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        runs_.insert(&run);
        return true;
    }

    void leave(RunCancellation& run) noexcept
    {
        const std::lock_guard lock(mutex_);
        runs_.erase(&run);
    }

    void stopAll() noexcept
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        for (RunCancellation* run : runs_)
            run->cancel();
    }

private:
    std::mutex mutex_;
    std::set<RunCancellation*> runs_;
    bool stopped_ = false;
};

}  // namespace

void stopEveryRun() noexcept
{
    RunningCommands::instance().stopAll();
}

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
                RunCancellation& cancellation, const std::vector<std::string>& environment, const std::string& toldAs)
{
    StartedCommand run(executable, arguments, cancellation, environment, toldAs);
    run.finish();
}

StartedCommand::StartedCommand(const std::string& executable, const std::vector<std::string>& arguments,
                               RunCancellation& cancellation, const std::vector<std::string>& environment,
                               const std::string& toldAs, int handedFd)
    : toldAs_(toldAs.empty() ? executable : toldAs), cancellation_(cancellation)
{
    const auto launchFailed = [&](int error) {
        return IconGeneratorError::commandFailed(toldAs_, systemMessage(error));
    };

    RunningCommands& running = RunningCommands::instance();
    if (!running.enter(cancellation))
        throw CommandCancelled();
    ScopeExit leave([&] { running.leave(cancellation); });

    Pipe output;
    Pipe errors;
    if (int error = makePipe(output); error != 0)
        throw launchFailed(error);
    if (int error = makePipe(errors); error != 0)
        throw launchFailed(error);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = childEnvironment(environment);

    // Started under the cancellation's lock, so a cancellation either comes first and nothing
    // starts, or finds the child's id.
    {
        const std::lock_guard lock(cancellation.mutex_);
        if (cancellation.cancelled_)
            throw CommandCancelled();
        // A failed exec (missing file, no execute permission, not a program) is told as the
        // start's own result, so the child's exit status is only ever the program's.
        if (int error = startChild(executable.c_str(), argv.data(), envp.data(), output.writeEnd.get(),
                                   errors.writeEnd.get(), child_, handedFd);
            error != 0)
            throw launchFailed(error);
        cancellation.child_ = child_;
    }
    leave.release();
    output_ = std::move(output.readEnd);
    errors_ = std::move(errors.readEnd);
}

StartedCommand::~StartedCommand()
{
    if (finished_)
        return;
    cancellation_.cancel();
    output_.reset();
    errors_.reset();
    waitForExit(child_);
    RunningCommands::instance().leave(cancellation_);
}

void StartedCommand::finish()
{
    finished_ = true;
    RunningCommands& running = RunningCommands::instance();
    ScopeExit leave([&] { running.leave(cancellation_); });
    const pid_t child = child_;
    bool reaped = false;
    ScopeExit reapOnUnwind([&] {
        if (!reaped)
            waitForExit(child);
    });

    const std::string errorText = drainKeepingErrors(std::move(output_), std::move(errors_));
    waitUntilExited(child);
    bool killed = false;
    {
        const std::lock_guard lock(cancellation_.mutex_);
        cancellation_.ended_ = true;
        killed = cancellation_.killed_;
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
    const std::string& executable = toldAs_;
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
