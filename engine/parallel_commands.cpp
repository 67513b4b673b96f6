#include "engine/parallel_commands.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

#include "engine/command_runner.hpp"
#include "platform/threads/side_task.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::engine {
namespace {

// The shared book of one call: the failures so far and the cancellation of each command. Ranks:
// 0 for `alongside`, 1 + i for command i.
class Batch {
public:
    explicit Batch(const std::vector<Command>& commands)
        : commands_(commands), cancellations_(commands.size()), errors_(commands.size() + 1)
    {
    }

    // Command `index`, unless a failure before it is already known.
    void run(std::size_t index)
    {
        std::optional<StartedCommand> started;
        start(index, started);
        finish(index, started);
    }

    // Command `index` started, unless a failure before it is already known: `started` holds it
    // then, for finish to wait for.
    void start(std::size_t index, std::optional<StartedCommand>& started)
    {
        if (failureKnownBefore(index + 1))
            return;
        try {
            const Command& command = commands_[index];
            started.emplace(command.executable, command.arguments, cancellations_[index], command.environment);
        } catch (...) {
            failed(index + 1, std::current_exception());
        }
    }

    void finish(std::size_t index, std::optional<StartedCommand>& started)
    {
        if (!started)
            return;
        try {
            started->finish();
        } catch (...) {
            failed(index + 1, std::current_exception());
        }
    }

    void runAlongside(const std::function<void()>& alongside)
    {
        try {
            alongside();
        } catch (...) {
            failed(0, std::current_exception());
        }
    }

    void rethrowEarliestFailure() const
    {
        if (earliestFailure_)
            std::rethrow_exception(errors_[*earliestFailure_]);
    }

private:
    bool failureKnownBefore(std::size_t rank)
    {
        const std::lock_guard lock(mutex_);
        return earliestFailure_ && *earliestFailure_ < rank;
    }

    void failed(std::size_t rank, std::exception_ptr error)
    {
        const std::lock_guard lock(mutex_);
        errors_[rank] = std::move(error);
        if (earliestFailure_ && *earliestFailure_ < rank)
            return;  // outranked: an ended run's CommandCancelled lands here too
        earliestFailure_ = rank;
        // Commands rank + 1 onwards are those after the failure; their outcome no longer matters.
        for (std::size_t index = rank; index < cancellations_.size(); ++index)
            cancellations_[index].cancel();
    }

    const std::vector<Command>& commands_;
    std::vector<RunCancellation> cancellations_;
    std::vector<std::exception_ptr> errors_;
    std::mutex mutex_;
    std::optional<std::size_t> earliestFailure_;
};

}  // namespace

void runCommands(const std::vector<Command>& commands, std::size_t parallelism,
                 const std::function<void()>& alongside, std::span<const std::size_t> startOrder)
{
    Batch batch(commands);
    const std::size_t workers = std::min(parallelism, commands.size());
    const bool allAtOnce = workers > 1 && workers == commands.size();
    // All at once, they are started here, back to back, before any thread is made to wait for
    // them or `alongside` begins: each thread made and each block of memory mapped meanwhile takes
    // this process's address-space lock, which every start also needs, and held the first starts
    // up by milliseconds. Fewer at a time than commands, each waits its turn in list order, as the
    // ranks go, on threads beside the caller.
    std::vector<std::optional<StartedCommand>> started(allAtOnce ? commands.size() : 0);
    if (allAtOnce)
        for (std::size_t turn = 0; turn < commands.size(); ++turn) {
            const std::size_t index = startOrder.empty() ? turn : startOrder[turn];
            batch.start(index, started[index]);
        }
    const auto commandRuns = [&] {
        threads::forEachIndex(commands.size(), workers, [&](std::size_t index) {
            if (allAtOnce)
                batch.finish(index, started[index]);
            else
                batch.run(index);
        });
    };
    if (workers <= 1) {
        if (alongside)
            batch.runAlongside(alongside);
        commandRuns();
    } else {
        threads::SideTask runs(commandRuns);
        if (alongside)
            batch.runAlongside(alongside);
        runs.wait();
    }
    batch.rethrowEarliestFailure();
}

}  // namespace glyphmill::engine
