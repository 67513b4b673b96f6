#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads/ranked_failure.hpp"
#include "platform/threads/thread.hpp"

namespace glyphmill::threads {

// A child process dies with the thread that started it (see engine/child_process.hpp), and a
// thread beside the caller ends with its step: a step that starts children either waits for them
// itself, in the same part, or runs here, on the calling thread, which outlives every step.
enum class Place {
    here,    // on the calling thread, when the table reaches it
    beside,  // on a thread of its own, started when the table reaches it
};

using StepId = std::size_t;

// One row of a run's table: what it does, the rank of its failure, where it runs and what it
// waits for. A step of several parts does work(part) for each, on up to `threads` threads
// counting its own, handing them out in `order` (0, 1, … when empty); part i ranks at
// {rank.step, rank.part + i}.
struct Step {
    Rank rank;
    Place place = Place::here;
    // Steps earlier in the table that have ended, whatever their outcome, before this one begins.
    std::vector<StepId> after{};
    std::function<void(std::size_t part)> work;
    std::size_t parts = 1;
    std::size_t threads = 1;
    std::vector<std::size_t> order{};
    // Ends a part early (kills its child, say) once a failure ranked before it is known. Called
    // from any thread, for a part not begun yet, under way or ended, possibly more than once.
    std::function<void(std::size_t part)> cancel{};
    // Whether the step is done at all, asked once its `after` have ended.
    std::function<bool()> when{};
    // The step ends what an earlier one began (waits for a child it started, say), so it runs
    // even once a failure ranked before it is known; its own failure is kept as any other.
    bool closes = false;
};

// Runs a table of steps: the one way a run starts its steps, ends the ones a failure makes
// pointless and waits for all of them. The table is taken in order on the calling thread; a step
// (or part) whose rank comes after a failure already known is passed over, and a failure cancels
// every part ranked after it. run() returns only once every step begun has ended and the actions
// for the end have run, then throws the earliest-ranked failure, the one doing the steps one
// after another in rank order would have met. Where no thread can be had, a step meant to run
// beside runs here instead.
class StepRun {
public:
    StepRun();
    StepRun(const StepRun&) = delete;
    StepRun& operator=(const StepRun&) = delete;
    ~StepRun();

    // Before run() only.
    StepId add(Step step);
    void run();

    // For the steps themselves, from any thread:
    // An action for once every step has ended, whatever the outcome (removing a folder a step
    // made, say): they run last added first, and their own failures are ignored.
    void atEnd(std::function<void()> action);

private:
    void take(StepId id);
    void doParts(const Step& step);
    void cancelAfter(Rank failed);
    void awaitEnded(const std::vector<StepId>& steps);
    void ended(StepId id);

    std::vector<Step> steps_;
    RankedFailure failures_;
    std::vector<Thread> beside_;
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    std::vector<bool> ended_;
    std::vector<std::function<void()>> atEnd_;
};

}  // namespace glyphmill::threads
