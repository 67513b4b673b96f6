#pragma once

#include <sys/types.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/unique_fd.hpp"

namespace glyphmill::engine {

// Runs `executable` with `arguments` (no shell, no search path), standard input shared,
// standard output discarded, and blocks until it has ended. Throws
// IconGeneratorError::commandFailed with the child's standard error when it does not exit
// with status 0, or with the system's reason when it cannot be started; throws files::FileError
// naming the tool's own path when the tool tells of a file it could not read or write. Safe to
// call from several threads at once: each child gets only its own three standard descriptors,
// and no signal disposition or working folder of this process changes.
void runCommand(const std::string& executable, const std::vector<std::string>& arguments);

// Lets another thread end a run early.
class RunCancellation {
public:
    // Kills the run's child if it has not yet been seen to end, or keeps it from starting; the
    // run then throws CommandCancelled, whatever the child did.
    void cancel() noexcept;

private:
    friend class StartedCommand;

    std::mutex mutex_;
    pid_t child_ = 0;  // 0 until started
    bool cancelled_ = false;
    bool ended_ = false;  // the child has exited; its process id may not be signalled any more
    bool killed_ = false;
};

// What a run ended by its cancellation throws instead of its outcome.
class CommandCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "command cancelled"; }
};

// Ends every run of this process under way, as their cancellations would, and keeps any later
// one from starting: for a process asked to end, whose generations then unwind and remove
// their own folders. Not for a signal handler.
void stopEveryRun() noexcept;

// As above; throws CommandCancelled when `cancellation` or stopEveryRun ended the run or kept it
// from starting. `environment` ("NAME=value" each) is added to this process's environment for
// the run, each replacing a variable of the same name. A failure names the command `toldAs`
// where that is given (a stand-in told by the name of the program it stands in for), else
// `executable`.
void runCommand(const std::string& executable, const std::vector<std::string>& arguments,
                RunCancellation& cancellation, const std::vector<std::string>& environment = {},
                const std::string& toldAs = {});

// A run in two steps: started by the constructor, which throws what runCommand throws when the
// child cannot be started (or is kept from starting), and waited for by finish, which returns or
// throws as runCommand does after that. Lets one thread start several children back to back and
// others wait for them. A run never finished is ended, as its cancellation would end it, and
// reaped when it goes.
class StartedCommand {
public:
    // `handedFd`, where given, is one of this process's descriptors the child also has, on
    // kHandedDescriptor (engine/child_process.hpp).
    StartedCommand(const std::string& executable, const std::vector<std::string>& arguments,
                   RunCancellation& cancellation, const std::vector<std::string>& environment = {},
                   const std::string& toldAs = {}, int handedFd = -1);
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;
    ~StartedCommand();

    // Once only.
    void finish();

private:
    std::string toldAs_;
    RunCancellation& cancellation_;
    pid_t child_ = 0;
    files::UniqueFd output_;
    files::UniqueFd errors_;
    bool finished_ = false;
};

}  // namespace glyphmill::engine
