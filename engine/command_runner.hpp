#pragma once

#include <sys/types.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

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
    friend void runCommand(const std::string&, const std::vector<std::string>&, RunCancellation&,
                           const std::vector<std::string>&);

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
// the run, each replacing a variable of the same name.
void runCommand(const std::string& executable, const std::vector<std::string>& arguments,
                RunCancellation& cancellation, const std::vector<std::string>& environment = {});

}  // namespace glyphmill::engine
