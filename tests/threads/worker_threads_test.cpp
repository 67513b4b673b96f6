#include <gtest/gtest.h>

#include <atomic>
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

TEST(ForEachIndex, AvailableProcessorsIsAtLeastOne)
{
    EXPECT_GE(availableProcessors(), 1u);
}

}  // namespace
}  // namespace glyphmill::threads
