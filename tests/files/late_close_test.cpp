#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/files/late_close.hpp"

namespace glyphmill::files {
namespace {

// Every descriptor handed over is closed, by later calls as by the first: the far end of each
// pipe sees its writer go.
TEST(CloseLater, ClosesEveryDescriptorGiven)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> readEnds;
        std::vector<int> writeEnds;
        for (int i = 0; i < 4; ++i) {
            std::array<int, 2> ends{};
            ASSERT_EQ(::pipe(ends.data()), 0);
            readEnds.push_back(ends[0]);
            writeEnds.push_back(ends[1]);
        }

        closeLater(writeEnds);

        for (const int fd : readEnds) {
            pollfd watched{fd, POLLIN, 0};
            ASSERT_EQ(::poll(&watched, 1, 60'000), 1) << "a writer is still open after a minute";
            EXPECT_TRUE(watched.revents & POLLHUP);
            ::close(fd);
        }
    }
}

}  // namespace
}  // namespace glyphmill::files
