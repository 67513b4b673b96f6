#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/termination_signals.hpp"
#include "tests/support/sanitizers.hpp"

namespace glyphmill::app {
namespace {

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

bool blocked(int number)
{
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, number) == 1;
}

// The watcher needs three descriptors (the signal descriptor and a pipe's two ends). With none
// left it fails at the first, with one at the pipe, after the signal descriptor is open: either
// way the constructor throws and leaves the process as it was.
TEST(TerminationSignals, ASetUpThatFailsLeavesTheSignalsAndDescriptorsAsTheyWere)
{
    // The sanitizers open descriptors of their own to report, and find none.
    if (testing::kAddressSanitizer)
        GTEST_SKIP() << "runs out of descriptors, which the sanitizers need to report";
    for (const int spare : {0, 1}) {
        SCOPED_TRACE(spare ? "no room for the pipe" : "no room for the signal descriptor");
        const std::size_t before = openDescriptors();
        ASSERT_FALSE(blocked(SIGTERM));
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        const rlimit lowered{256, limit.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> filling;
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
            filling.push_back(fd);
        for (int i = 0; i < spare && !filling.empty(); ++i) {
            ::close(filling.back());
            filling.pop_back();
        }

        EXPECT_THROW(TerminationSignals(), std::system_error);
        const bool termBlocked = blocked(SIGTERM);

        for (const int fd : filling)
            ::close(fd);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        EXPECT_FALSE(termBlocked) << "SIGTERM left blocked";
        EXPECT_EQ(openDescriptors(), before) << "a descriptor of the failed set-up left open";
    }
}

}  // namespace
}  // namespace glyphmill::app
