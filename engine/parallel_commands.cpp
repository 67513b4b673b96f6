#include "engine/parallel_commands.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/command_runner.hpp"
#include "engine/scope_exit.hpp"

namespace glyphmill::engine {
namespace {

// The shared book of one call: which command starts next, and the failures so far. Ranks:
// 0 for `alongside`, 1 + i for command i.
class Batch {
public:
    explicit Batch(const std::vector<Command>& commands)
        : commands_(commands), cancellations_(commands.size()), errors_(commands.size() + 1)
    {
    }

    // Takes commands until none is left or a failure is known.
    void work()
    {
        while (const std::optional<std::size_t> index = take()) {
            try {
                runCommand(commands_[*index].executable, commands_[*index].arguments, cancellations_[*index]);
            } catch (...) {
                failed(*index + 1, std::current_exception());
            }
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
    std::optional<std::size_t> take()
    {
        const std::lock_guard lock(mutex_);
        if (earliestFailure_ || next_ == commands_.size())
            return std::nullopt;
        return next_++;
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
    std::size_t next_ = 0;
    std::optional<std::size_t> earliestFailure_;
};

}  // namespace

void runCommands(const std::vector<Command>& commands, std::size_t parallelism, const std::function<void()>& alongside)
{
    Batch batch(commands);
    const std::size_t workers = std::min(parallelism, commands.size());
    if (workers <= 1) {
        if (alongside)
            batch.runAlongside(alongside);
        batch.work();
        batch.rethrowEarliestFailure();
        return;
    }

    std::vector<std::thread> threads;
    threads.reserve(workers);
    {
        ScopeExit joinAll([&] {
            for (std::thread& thread : threads)
                thread.join();
        });
        for (std::size_t i = 0; i < workers; ++i) {
            try {
                threads.emplace_back([&batch] { batch.work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked for still do all the work
            }
        }
        if (alongside)
            batch.runAlongside(alongside);
        if (threads.empty())
            batch.work();
    }
    batch.rethrowEarliestFailure();
}

}  // namespace glyphmill::engine
