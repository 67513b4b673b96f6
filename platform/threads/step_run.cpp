/*
 * Walks a table of steps on the calling thread, starting a thread for those placed beside it. Each
 * step waits for the ones it names, hands its parts out through a PartRun and is then marked
 * ended. Failures meet in one RankedFailure, whose listener cancels later-ranked parts. The mutex
 * guards the ended flags and the closing actions but not the table, which must stay unchanged
 * during run().
 */
#include "platform/threads/step_run.hpp"

#include <algorithm>
#include <utility>

#include "platform/threads/part_run.hpp"

namespace glyphmill::threads {

StepRun::StepRun() : failures_([this](Rank failed) { cancelAfter(failed); }) {}

StepRun::~StepRun()
{
    for (Thread& thread : beside_)
        if (thread.joinable())
            thread.join();
}

StepId StepRun::add(Step step)
{
    steps_.push_back(std::move(step));
    return steps_.size() - 1;
}

void StepRun::atEnd(std::function<void()> action)
{
    const std::lock_guard lock(mutex_);
    atEnd_.push_back(std::move(action));
}

void StepRun::run()
{
    {
        const std::lock_guard lock(mutex_);
        ended_.assign(steps_.size(), false);
    }
    for (StepId id = 0; id < steps_.size(); ++id) {
        if (steps_[id].place == Place::beside) {
            try {
                beside_.emplace_back([this, id] { take(id); });
                continue;
            } catch (const std::exception&) {
                // std::system_error where the system has no thread to give, std::bad_alloc where
                // the thread's own state finds no room: the step still runs, here.
            }
        }
        take(id);
    }
    for (Thread& thread : beside_)
        thread.join();
    beside_.clear();
    for (;;) {
        // The lock is dropped while an action runs, so an action may itself call atEnd.
        std::function<void()> action;
        {
            const std::lock_guard lock(mutex_);
            if (atEnd_.empty())
                break;
            action = std::move(atEnd_.back());
            atEnd_.pop_back();
        }
        try {
            action();
        } catch (...) {
        }
    }
    failures_.rethrow();
}

void StepRun::take(StepId id)
{
    const Step& step = steps_[id];
    // A step run here holds up the table, so waiting for a later one would never end.
    awaitEnded(step.after);
    if (!step.when || step.when())
        doParts(step);
    // Marked even when skipped or failed, or the steps waiting for it would never begin.
    ended(id);
}

void StepRun::doParts(const Step& step)
{
    detail::PartRun parts(step.parts, step.work, failures_, step.rank, step.order, !step.closes);
    std::vector<Thread> helpers;
    try {
        // With 8 threads allowed and 3 parts this is 3: two helpers and this thread. With no parts
        // it is 0, and the test below keeps the subtraction from wrapping.
        const std::size_t wanted = std::min(step.threads, step.parts);
        helpers.reserve(wanted > 1 ? wanted - 1 : 0);
        for (std::size_t i = 1; i < wanted; ++i)
            helpers.emplace_back([&parts] { parts.takeAndRun(); });
    } catch (const std::exception&) {
        // No room or no thread to be had: fewer threads still do all the parts.
    }
    parts.takeAndRun();
    for (Thread& helper : helpers)
        helper.join();
}

// Under the failures' lock, so every part ranked after the earliest failure is told at once.
void StepRun::cancelAfter(Rank failed)
{
    for (const Step& step : steps_) {
        if (!step.cancel)
            continue;
        // A failure at {2, 1} cancels {2, 2} and the parts of step 3, but neither {2, 0} nor
        // itself.
        for (std::size_t part = 0; part < step.parts; ++part)
            if (Rank{step.rank.step, step.rank.part + part} > failed)
                step.cancel(part);
    }
}

void StepRun::awaitEnded(const std::vector<StepId>& steps)
{
    if (steps.empty())
        return;
    std::unique_lock lock(mutex_);
    endedChanged_.wait(lock,
                       [&] { return std::all_of(steps.begin(), steps.end(), [&](StepId s) { return ended_[s]; }); });
}

void StepRun::ended(StepId id)
{
    {
        const std::lock_guard lock(mutex_);
        ended_[id] = true;
    }
    endedChanged_.notify_all();
}

}  // namespace glyphmill::threads
