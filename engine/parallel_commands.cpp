#include "engine/parallel_commands.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace glyphmill::engine {

CommandBatch::CommandBatch(std::vector<Command> commands, std::size_t parallelism,
                           std::span<const std::size_t> startOrder)
    : CommandBatch(commands.size(), parallelism, startOrder)
{
    commands_ = std::move(commands);
}

CommandBatch::CommandBatch(std::size_t count, std::size_t parallelism, std::span<const std::size_t> startOrder)
    : commands_(count), workers_(std::min(parallelism, count)), startOrder_(startOrder.begin(), startOrder.end()),
      cancellations_(count), started_(count)
{
}

void CommandBatch::setCommands(std::vector<Command> commands)
{
    if (commands.size() != commands_.size())
        throw std::logic_error("a batch's commands are not the ones it was planned with");
    commands_ = std::move(commands);
}

void CommandBatch::start(std::size_t index)
{
    const Command& command = commands_[index];
    started_[index].emplace(command.executable, command.arguments, cancellations_[index], command.environment,
                            command.toldAs, command.handedFd);
}

void CommandBatch::finish(std::size_t index)
{
    if (started_[index])
        started_[index]->finish();
}

threads::StepId CommandBatch::addTo(threads::StepRun& run, std::size_t rankStep, std::vector<threads::Step> alongside)
{
    using threads::Place;
    const std::size_t count = commands_.size();
    const auto cancel = [this](std::size_t index) { cancellations_[index].cancel(); };
    const auto addAlongside = [&] {
        for (threads::Step& step : alongside)
            run.add(std::move(step));
    };
    const auto runOne = [this](std::size_t index) {
        start(index);
        finish(index);
    };
    // One after another, on the calling thread, after what runs alongside.
    if (workers_ <= 1) {
        addAlongside();
        return run.add({.rank = {rankStep, 0}, .work = runOne, .parts = count, .cancel = cancel});
    }
    // Fewer at a time than commands, each waits its turn in list order, as the ranks go, on
    // threads beside the caller.
    if (workers_ < count) {
        const threads::StepId runs = run.add({.rank = {rankStep, 0},
                                              .place = Place::beside,
                                              .work = runOne,
                                              .parts = count,
                                              .threads = workers_,
                                              .cancel = cancel});
        addAlongside();
        return runs;
    }
    // All at once, they are started here, back to back, on the calling thread, which outlives
    // them (a child dies with the thread that started it; elsewhere each is started and waited
    // for in one part, on one thread), before any thread is made to wait for them or what runs
    // alongside begins: each thread made and each block of memory mapped
    // meanwhile takes this process's address-space lock, which every start also needs, and held
    // the first starts up by milliseconds.
    const threads::StepId starts = run.add({.rank = {rankStep, 0},
                                            .work = [this](std::size_t index) { start(index); },
                                            .parts = count,
                                            .order = startOrder_,
                                            .cancel = cancel});
    const threads::StepId finishes = run.add({.rank = {rankStep, 0},
                                              .place = Place::beside,
                                              .after = {starts},
                                              .work = [this](std::size_t index) { finish(index); },
                                              .parts = count,
                                              .threads = count,
                                              .closes = true});
    addAlongside();
    return finishes;
}

void runCommands(const std::vector<Command>& commands, std::size_t parallelism,
                 const std::function<void()>& alongside, std::span<const std::size_t> startOrder)
{
    CommandBatch batch(commands, parallelism, startOrder);
    threads::StepRun run;
    std::vector<threads::Step> beside;
    if (alongside)
        beside.push_back({.rank = {0, 0}, .work = [&alongside](std::size_t) { alongside(); }});
    batch.addTo(run, 1, std::move(beside));
    run.run();
}

}  // namespace glyphmill::engine
