#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/command_runner.hpp"
#include "platform/threads/step_run.hpp"

namespace glyphmill::engine {

struct Command {
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment{};  // added for this command, as runCommand takes it
    std::string toldAs{};                    // its name in a failure, when not `executable`
    int handedFd = -1;                       // a descriptor the child also has, as StartedCommand takes it
};

// Runs independent commands with runCommand, up to `parallelism` at a time, starting them in
// list order, while `alongside` (if any) runs on the calling thread. Failures rank in that
// order: `alongside` first, then the list. Once a failure is known no command after it starts,
// the ones after it still running are ended, and the ones before it run to their end, so the
// error thrown is that of the earliest failure, the one running them one after another would
// meet. With a parallelism of 1 it is exactly that: `alongside`, then each command in turn on
// the calling thread. Returns or throws only when none of its children is left.
//
// When all of them run at once, `startOrder` (every index once, if given) is the order in which
// they are started instead: the one that takes longest can start first. Failures still rank in
// list order, so a command before a failure that started first still starts.
void runCommands(const std::vector<Command>& commands, std::size_t parallelism,
                 const std::function<void()>& alongside = {}, std::span<const std::size_t> startOrder = {});

// The same as steps of a larger run: the children of one batch and what ends them early, which
// must outlive the run its steps are added to.
class CommandBatch {
public:
    CommandBatch(std::vector<Command> commands, std::size_t parallelism,
                 std::span<const std::size_t> startOrder = {});
    // A batch of `count` commands that name what an earlier step of the run makes: setCommands
    // gives them, `count` exactly, before the run reaches the batch's steps.
    CommandBatch(std::size_t count, std::size_t parallelism, std::span<const std::size_t> startOrder = {});
    void setCommands(std::vector<Command> commands);

    // Adds the batch's steps to `run`, command i ranking at {rankStep, i}, with `alongside` (steps
    // on the calling thread) where they overlap the commands: before the commands when these run
    // one after another on the calling thread, else once the commands have been handed out.
    // Returns the step whose end is the end of every command.
    threads::StepId addTo(threads::StepRun& run, std::size_t rankStep, std::vector<threads::Step> alongside);

private:
    // Command `index`, unless a failure before it is already known: `started_[index]` holds it
    // then, for finish to wait for.
    void start(std::size_t index);
    void finish(std::size_t index);

    std::vector<Command> commands_;
    std::size_t workers_;
    std::vector<std::size_t> startOrder_;
    std::vector<RunCancellation> cancellations_;
    std::vector<std::optional<StartedCommand>> started_;
};

}  // namespace glyphmill::engine
