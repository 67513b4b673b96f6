#if defined(__linux__)
#include <sched.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/icon_generator_error.hpp"
#include "engine/parallel_commands.hpp"
#include "platform/threads/worker_threads.hpp"
#include "tests/engine/fake_tools.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;

class ParallelCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(calls);
        fs::create_directory(pids);
    }

    // Commands named c0, c1, ... through their output argument, so settings can pick one out.
    std::vector<Command> commands(std::size_t count, Settings settings)
    {
        settings.emplace("record", calls.string());
        settings.emplace("pids", pids.string());
        const fs::path tool = testing::installFakeTool(folder.path(), "tool", settings);
        std::vector<Command> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back({tool.string(), {"--out", name(i)}});
        return list;
    }

    static std::string name(std::size_t i) { return "c" + std::to_string(i); }
    fs::path sentinel(const std::string& what) const { return folder.path() / what; }

    testing::TempFolder folder;
    const fs::path calls = folder.path() / "calls";
    const fs::path pids = folder.path() / "pids";
};

// A child dies with the thread that started it, so each mode starts its commands on a thread
// that outlives them: here they wait for a file that appears only once every thread that hands
// commands out has had the time to end.
TEST_F(ParallelCommands, ChildrenOutliveTheThreadsThatStartThemInEveryMode)
{
    const fs::path released = sentinel("released");
    const std::vector<Command> list = commands(5, {{"wait_for", released.string()}});
    for (const std::size_t parallelism : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::to_string(parallelism) + " at a time");
        fs::remove(released);
        EXPECT_NO_THROW(runCommands(list, parallelism, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(released.string()).put('\n');
        }));
    }
}

// The work beside the commands ranks before all of them: its failure is the one told, and the
// commands still running are ended rather than waited out.
TEST_F(ParallelCommands, FailureAlongsideOutranksTheCommandsAndEndsThem)
{
    Settings settings;
    for (std::size_t i = 0; i < 2; ++i) {
        settings[name(i) + ":started"] = sentinel(name(i) + " started").string();
        settings[name(i) + ":wait_for"] = sentinel("never").string();
        settings[name(i) + ":finished"] = sentinel(name(i) + " finished").string();
    }
    const auto list = commands(6, settings);

    try {
        runCommands(list, 2, [&] {
            ASSERT_TRUE(testing::waitForFile(sentinel("c0 started")));
            ASSERT_TRUE(testing::waitForFile(sentinel("c1 started")));
            throw std::runtime_error("alongside");
        });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "alongside");
    }

    EXPECT_EQ(testing::recordedCalls(calls).size(), 2u) << "a command started after the failure";
    EXPECT_FALSE(fs::exists(sentinel("c0 finished")));
    EXPECT_FALSE(fs::exists(sentinel("c1 finished")));
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
}

TEST_F(ParallelCommands, OneAtATimeRunsAlongsideFirstThenTheListInOrder)
{
    const auto list = commands(4, {});
    bool ranBeforeAnyCommand = false;

    runCommands(list, 1, [&] { ranBeforeAnyCommand = testing::recordedCalls(calls).empty(); });

    EXPECT_TRUE(ranBeforeAnyCommand);
    const auto recorded = testing::recordedCalls(calls);
    ASSERT_EQ(recorded.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(recorded[i].back(), name(i));
}

// Started last-first, the last command fails before the earlier ones have even started: they
// still run, since one after another they would have come first, and the earliest failure is
// the one told. Started in list order, nothing starts after a failure.
TEST_F(ParallelCommands, StartedOutOfOrderTheEarliestFailureStillWins)
{
    const std::vector<std::size_t> lastFirst{3, 2, 1, 0};
    const std::string lastFinished = sentinel("c3 finished").string();
    Settings settings{{"c3:status", "1"},
                      {"c3:stderr_hex", testing::hex("c3")},
                      {"c3:finished", lastFinished},
                      {"c1:wait_for", lastFinished},
                      {"c1:status", "1"},
                      {"c1:stderr_hex", testing::hex("c1")}};
    const auto list = commands(4, settings);

    try {
        runCommands(list, list.size(), {}, lastFirst);
        ADD_FAILURE() << "no failure";
    } catch (const IconGeneratorError& error) {
        EXPECT_EQ(error, IconGeneratorError::commandFailed(list[1].executable, "c1"));
    }

    std::set<std::string> started;
    for (const auto& call : testing::recordedCalls(calls))
        started.insert(call.back());
    EXPECT_TRUE(started.count("c0")) << "a command before the failures never started";
    EXPECT_TRUE(started.count("c1"));
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
}

// All at once, a command that cannot be started is a failure like any other, whichever order
// they start in: the ones before it run to their end, none after it is left running, and the
// start's own failure is told.
class AllAtOnce : public ParallelCommands, public ::testing::WithParamInterface<std::vector<std::size_t>> {};

TEST_P(AllAtOnce, AStartThatFailsRanksInListOrder)
{
    Settings settings;
    for (std::size_t i = 0; i < 4; ++i)
        settings[name(i) + ":finished"] = sentinel(name(i) + " finished").string();
    settings["c3:wait_for"] = sentinel("never").string();
    auto list = commands(4, settings);
    list[2].executable = (folder.path() / "no such tool").string();

    try {
        runCommands(list, list.size(), {}, GetParam());
        ADD_FAILURE() << "no failure";
    } catch (const IconGeneratorError& error) {
        EXPECT_EQ(error,
                  IconGeneratorError::commandFailed(list[2].executable, std::generic_category().message(ENOENT)));
    }

    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(fs::exists(sentinel(name(i) + " finished"))) << name(i);
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Orders, AllAtOnce,
                         ::testing::Values(std::vector<std::size_t>{}, std::vector<std::size_t>{3, 2, 1, 0}),
                         [](const auto& info) { return info.param.empty() ? "ListOrder" : "LastFirst"; });

// While all ten run at once, each child still holds only its own three standard descriptors,
// none of the pipes the other runs hold open at the same time.
TEST_F(ParallelCommands, ChildrenRunningAtOnceShareNoDescriptor)
{
    constexpr std::size_t kCount = 10;
    Settings settings;
    const std::string lastStarted = sentinel("last started").string();
    settings[name(kCount - 1) + ":started"] = lastStarted;
    for (std::size_t i = 0; i < kCount; ++i) {
        settings[name(i) + ":fds"] = sentinel("fds " + name(i)).string();
        if (i + 1 < kCount)
            settings[name(i) + ":wait_for"] = lastStarted;
    }

    runCommands(commands(kCount, settings), kCount);

    for (std::size_t i = 0; i < kCount; ++i) {
        std::ifstream in(sentinel("fds " + name(i)));
        std::vector<int> open;
        for (int fd; in >> fd;)
            open.push_back(fd);
        EXPECT_EQ(open, (std::vector<int>{0, 1, 2})) << name(i);
    }
}

#if defined(__linux__)
TEST(AvailableProcessors, FollowsTheAffinityNotTheMachine)
{
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(threads::availableProcessors(), static_cast<std::size_t>(CPU_COUNT(&before)));

    std::size_t bound = 0;
    {
        const testing::BoundToOneProcessor one;
        ASSERT_TRUE(one.bound());
        bound = threads::availableProcessors();
    }
    EXPECT_EQ(bound, 1u);
}
#endif

}  // namespace
}  // namespace glyphmill::engine
