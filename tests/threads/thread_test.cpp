#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <utility>
#include <vector>

#include "platform/threads/thread.hpp"

namespace glyphmill::threads {
namespace {

// The body runs once; a thread is joined by join() or by going, and once only when moved.
TEST(Thread, RunsItsBodyOnceAndIsJoinedByGoing)
{
    std::atomic<int> runs = 0;
    {
        Thread first([&runs] { ++runs; });
        Thread moved(std::move(first));
        EXPECT_FALSE(first.joinable());
        EXPECT_TRUE(moved.joinable());
        Thread replaced([&runs] { ++runs; });
        replaced = std::move(moved);  // joins the one it replaces
        EXPECT_TRUE(replaced.joinable());
    }
    EXPECT_EQ(runs, 2);
    Thread joined([&runs] { ++runs; });
    joined.join();
    EXPECT_FALSE(joined.joinable());
    EXPECT_EQ(runs, 3);
}

#if defined(__linux__)
// Started away from its starter's processor, a thread then runs wherever its starter may: on all
// of a starter's processors, on both of a starter bound to two, on the one of a starter bound to
// one; never on one more, never on one fewer.
TEST(Thread, RunsOnTheProcessorsItsStarterMay)
{
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            processors.push_back(cpu);
    std::vector<cpu_set_t> starters{allowed};
    for (const std::size_t count : {std::size_t{2}, std::size_t{1}}) {
        if (processors.size() < count)
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(processors[i], &some);
        starters.push_back(some);
    }
    for (const cpu_set_t& starter : starters) {
        SCOPED_TRACE(CPU_COUNT(&starter));
        ASSERT_EQ(::sched_setaffinity(0, sizeof starter, &starter), 0);
        cpu_set_t seen;
        CPU_ZERO(&seen);
        Thread([&seen] { ::sched_getaffinity(0, sizeof seen, &seen); }).join();
        EXPECT_TRUE(CPU_EQUAL(&seen, &starter));
    }
    ::sched_setaffinity(0, sizeof allowed, &allowed);
}
#endif

}  // namespace
}  // namespace glyphmill::threads
