#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace glyphmill::engine {

struct Command {
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment{};  // added for this command, as runCommand takes it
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

}  // namespace glyphmill::engine
