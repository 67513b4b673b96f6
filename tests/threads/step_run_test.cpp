#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/step_run.hpp"

namespace glyphmill::threads {
namespace {

struct StepFailed : std::runtime_error {
    explicit StepFailed(std::string name) : std::runtime_error(name) {}
};

// What ran, in order, from any thread.
class Log {
public:
    void add(const std::string& entry)
    {
        const std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// The name of the failure run() throws, or nothing.
std::optional<std::string> failureOf(StepRun& run)
{
    try {
        run.run();
    } catch (const StepFailed& error) {
        return error.what();
    }
    return std::nullopt;
}

bool waitUntil(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// A table taken in order on the calling thread: "late" fails first in time but ranks after
// "early", a step placed after it in the table; every step ranked after the failure is passed
// over unless it closes what an earlier one began, and every step ranked before it still runs.
TEST(StepRun, StepsRankedBeforeAFailureStillRunAndTheEarliestRankedFailureWins)
{
    struct Case {
        const char* what;
        bool earlyFails;
        std::optional<std::string> thrown;
    };
    for (const Case& c : {Case{"the earlier-ranked step fails too", true, "early"},
                          Case{"only the later-ranked step fails", false, "late"}}) {
        SCOPED_TRACE(c.what);
        Log log;
        StepRun run;
        run.add({.rank = {2}, .work = [&](std::size_t) {
                     log.add("late");
                     throw StepFailed("late");
                 }});
        run.add({.rank = {3}, .work = [&](std::size_t) { log.add("passed over"); }});
        run.add({.rank = {4}, .work = [&](std::size_t) { log.add("closes"); }, .closes = true});
        run.add({.rank = {1}, .work = [&](std::size_t) {
                     log.add("early");
                     if (c.earlyFails)
                         throw StepFailed("early");
                 }});
        EXPECT_EQ(failureOf(run), c.thrown);
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"late", "closes", "early"}));
    }
}

// Part 1 of a step beside the caller fails only once part 3 has (and parts 0 and 2, handed out
// after them, have run), so the later-ranked failure is known first. Parts rank by their number,
// not by the turn they were handed out in: part 1's failure is thrown, and every part ranked
// before part 3 ran.
TEST(StepRun, PartsRankInTheirOrderWhicheverFailsFirst)
{
    std::atomic<bool> laterFailed = false;
    std::vector<std::atomic<int>> ran(6);
    StepRun run;
    run.add({.rank = {0, 10},
             .place = Place::beside,
             .work =
                 [&](std::size_t part) {
                     ++ran[part];
                     if (part == 3) {
                         laterFailed = true;
                         throw StepFailed("3");
                     }
                     if (part == 1) {
                         waitUntil(laterFailed);
                         while (ran[0] == 0 || ran[2] == 0)
                             std::this_thread::yield();
                         throw StepFailed("1");
                     }
                 },
             .parts = ran.size(),
             .threads = 4,
             .order = {3, 1, 0, 2, 4, 5}});
    EXPECT_EQ(failureOf(run), "1");
    for (const std::size_t part : {0u, 1u, 2u, 3u})
        EXPECT_EQ(ran[part], 1) << part;
}

// A failure ends the parts ranked after it that are under way (as a child would be killed) and
// leaves the ones ranked before it alone; run() returns only once they have all ended.
TEST(StepRun, AFailureCancelsWhatIsRankedAfterItAndWaitsForItToEnd)
{
    std::atomic<bool> started = false;
    std::atomic<bool> laterCancelled = false;
    std::atomic<bool> earlierCancelled = false;
    std::atomic<bool> laterEnded = false;
    StepRun run;
    run.add({.rank = {1},
             .place = Place::beside,
             .work = [&](std::size_t) {},
             .cancel = [&](std::size_t) { earlierCancelled = true; }});
    run.add({.rank = {3},
             .place = Place::beside,
             .work =
                 [&](std::size_t) {
                     started = true;
                     waitUntil(laterCancelled);
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     laterEnded = true;
                     throw StepFailed("cancelled");
                 },
             .cancel = [&](std::size_t) { laterCancelled = true; }});
    run.add({.rank = {2}, .work = [&](std::size_t) {
                 waitUntil(started);
                 throw StepFailed("failed");
             }});
    EXPECT_EQ(failureOf(run), "failed");
    EXPECT_TRUE(laterCancelled);
    EXPECT_TRUE(laterEnded);
    EXPECT_FALSE(earlierCancelled);
}

// A step waits for the steps it names, beside or not, and `when` is asked only then; the actions
// for the end run last, last added first, after a failure as after a success.
TEST(StepRun, StepsWaitForWhatTheyNameAndTheEndActionsRunLast)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        Log log;
        std::atomic<bool> wanted = false;
        StepRun run;
        run.add({.rank = {0}, .work = [&](std::size_t) {
                     log.add("first");
                     run.atEnd([&] { log.add("end of first"); });
                 }});
        const StepId beside = run.add({.rank = {1}, .place = Place::beside, .work = [&](std::size_t) {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                           log.add("beside");
                                           wanted = true;
                                           run.atEnd([&] { log.add("end of beside"); });
                                       }});
        run.add({.rank = {2},
                 .after = {beside},
                 .work =
                     [&](std::size_t) {
                         log.add("after beside");
                         if (fails)
                             throw StepFailed("after beside");
                     },
                 .when = [&] { return wanted.load(); }});
        EXPECT_EQ(failureOf(run), fails ? std::optional<std::string>("after beside") : std::nullopt);
        EXPECT_EQ(log.entries(),
                  (std::vector<std::string>{"first", "beside", "after beside", "end of beside", "end of first"}));
    }
}

}  // namespace
}  // namespace glyphmill::threads
