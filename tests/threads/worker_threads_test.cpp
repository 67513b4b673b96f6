#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/worker_threads.hpp"

namespace glyphmill::threads {
namespace {

struct IndexError : std::runtime_error {
    explicit IndexError(std::size_t index) : std::runtime_error(std::to_string(index)), index(index) {}
    std::size_t index;
};

TEST(ForEachIndex, EveryIndexRunsOnceWhateverTheThreads)
{
    for (const std::size_t threads : {1u, 2u, 7u, 64u}) {
        std::vector<std::atomic<int>> calls(100);
        forEachIndex(calls.size(), threads, [&](std::size_t i) { ++calls[i]; });
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], 1) << "index " << i << " with " << threads << " threads";
    }
    forEachIndex(0, 4, [](std::size_t) { FAIL() << "nothing to do"; });
}

TEST(ForEachIndex, OneThreadIsAPlainLoopOnTheCallingThread)
{
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    EXPECT_THROW(forEachIndex(10, 1,
                              [&](std::size_t i) {
                                  EXPECT_EQ(std::this_thread::get_id(), caller);
                                  order.push_back(i);
                                  if (i == 3)
                                      throw IndexError(i);
                              }),
                 IndexError);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// Index 1 fails only once index 2 has failed, so the later failure is known first; the earlier
// one must still be the one reported. (That nothing starts after a known failure is shown by the
// one-thread loop above; with several, "known" has no moment a test can observe.)
TEST(ForEachIndex, TheEarliestFailingIndexWinsEvenWhenALaterOneFailsFirst)
{
    std::atomic<bool> laterFailed = false;
    try {
        forEachIndex(50, 3, [&](std::size_t i) {
            if (i == 2) {
                laterFailed = true;
                throw IndexError(2);
            }
            if (i == 1) {
                while (!laterFailed)
                    std::this_thread::yield();
                throw IndexError(1);
            }
        });
        FAIL() << "no failure reported";
    } catch (const IndexError& error) {
        EXPECT_EQ(error.index, 1u);
    }
}

// The helpers take the job while the caller is still busy elsewhere: here the caller waits for
// every index to have run before it takes part, which only helpers can have done. Each job of a
// pool runs every index once, its earliest failure rethrown, and a failure leaves the pool fit
// for the next job.
TEST(WorkerPool, HelpersRunTheJobWhileTheCallerGoesOn)
{
    WorkerPool pool(3);
    for (int job = 0; job < 3; ++job) {
        std::vector<std::atomic<int>> calls(40);
        std::atomic<std::uint32_t> done = 0;
        Progress progress;
        const std::function<void(std::size_t)> work = [&](std::size_t i) {
            ++calls[i];
            progress.reach(++done);
        };
        pool.start(calls.size(), work);
        ASSERT_TRUE(progress.waitFor(static_cast<std::uint32_t>(calls.size())));
        pool.finish();
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], 1) << "job " << job << ", index " << i;
    }
    EXPECT_THROW(pool.forEachIndex(20,
                                   [](std::size_t i) {
                                       if (i % 5 == 4)
                                           throw IndexError(i);
                                   }),
                 IndexError);
    std::atomic<int> after = 0;
    pool.forEachIndex(10, [&](std::size_t) { ++after; });
    EXPECT_EQ(after, 10);
}

TEST(WorkerPool, OneThreadRunsTheJobOnTheCallerAtFinish)
{
    WorkerPool pool(1);
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    const std::function<void(std::size_t)> work = [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    };
    pool.start(4, work);
    EXPECT_TRUE(order.empty());
    pool.finish();
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// The job's lambda is a temporary that dies as start() returns, before the helpers have run it
// (the caller takes part only at finish); the pool must run its own copy.
TEST(WorkerPool, RunsItsOwnCopyOfAJobPassedStraightIn)
{
    WorkerPool pool(3);
    std::atomic<int> sum = 0;
    std::atomic<std::uint32_t> done = 0;
    Progress progress;
    pool.start(30, [values = std::vector<int>(30, 2), &sum, &done, &progress](std::size_t i) {
        sum += values[i];
        progress.reach(++done);
    });
    ASSERT_TRUE(progress.waitFor(30));
    pool.finish();
    EXPECT_EQ(sum, 60);
}

// Work that waits for progress is woken when the progress is given up, not left waiting.
TEST(Progress, WaitersSeeTheCountOrTheGivingUp)
{
    Progress progress;
    progress.reach(3);
    EXPECT_TRUE(progress.waitFor(2));
    std::vector<std::thread> waiters;
    std::atomic<int> gaveUp = 0;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (!progress.waitFor(100))
                ++gaveUp;
        });
    progress.reach(50);
    progress.giveUp();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(gaveUp, 3);
    EXPECT_FALSE(progress.waitFor(1));
}

// Threads that tell their counts as they finish may tell them out of order; the count stays at
// the largest, or a waiter for the last would wait for ever.
TEST(Progress, ASmallerCountToldLastLowersNothing)
{
    Progress progress;
    progress.reach(5);
    progress.reach(3);
    std::atomic<bool> returned = false;
    // Only where the count was lowered does the wait below need this to end it.
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        progress.giveUp();
    });
    const bool reached = progress.waitFor(5);
    returned = true;
    rescue.join();
    EXPECT_TRUE(reached);
}

TEST(ForEachIndex, AvailableProcessorsIsAtLeastOne)
{
    EXPECT_GE(availableProcessors(), 1u);
}

}  // namespace
}  // namespace glyphmill::threads
