#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "platform/threads/side_task.hpp"

namespace glyphmill::threads {
namespace {

TEST(SideTask, KeepsTheStepsFailureUntilWaitedFor)
{
    SideTask task([] { throw std::runtime_error("copy failed"); });
    try {
        task.wait();
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "copy failed");
    }
}

TEST(SideTask, WaitReturnsOnceASuccessfulStepHasEnded)
{
    int runs = 0;
    SideTask task([&] { ++runs; });
    task.wait();
    EXPECT_EQ(runs, 1);
}

// The step can only end after the caller has gone on past making the task, and dropping the
// task without waiting still lets the step end before anything it uses is gone.
TEST(SideTask, RunsBesideTheCallerAndIsWaitedForWhenDropped)
{
    std::promise<void> callerWentOn;
    bool stepEnded = false;
    {
        SideTask task([&, went = callerWentOn.get_future().share()] {
            went.wait();
            stepEnded = true;
        });
        callerWentOn.set_value();
    }
    EXPECT_TRUE(stepEnded);
}

}  // namespace
}  // namespace glyphmill::threads
