// What every system's side of the seam must do, so a new side can be held to the same promises.

#include "platform/system/system_calls.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace glyphmill::system {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

std::vector<std::uint8_t> bytes(const std::string& text)
{
    // The iterators select the range constructor, so "new" gives three bytes with no closing zero.
    return {text.begin(), text.end()};
}

// O_DIRECTORY makes the open fail, leaving fd at -1, for anything but a folder; the destructor
// closes it.
struct OpenFolder {
    explicit OpenFolder(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
    ~OpenFolder() { ::close(fd); }
    int fd;
};

TEST(SystemCalls, MovingWithoutReplacingNeverTakesAnOccupiedName)
{
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case& c : {Case{"free name", false}, Case{"taken name", true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeFile(folder / "from", bytes("new"));
        if (c.taken)
            writeFile(folder / "to", bytes("old"));
        // Declared after the TempFolder, so it closes before the folder is removed.
        const OpenFolder open(folder.path());
        const int result = renameWithoutReplacing(open.fd, "from", open.fd, "to");
        if (!c.taken) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(readFile(folder / "to"), bytes("new"));
            EXPECT_FALSE(std::filesystem::exists(folder / "from"));
        } else {
            // The call returns the error number itself. A system that cannot rename this way may
            // answer ENOTSUP, but in both cases neither file may have changed.
            EXPECT_TRUE(result == EEXIST || result == ENOTSUP) << result;
            EXPECT_EQ(readFile(folder / "to"), bytes("old"));
            EXPECT_EQ(readFile(folder / "from"), bytes("new"));
        }
    }
}

TEST(SystemCalls, ExchangeSwapsBothNamesOrLeavesBothAlone)
{
    TempFolder folder;
    writeFile(folder / "a", bytes("first"));
    writeFile(folder / "b", bytes("second"));
    const OpenFolder open(folder.path());
    const int result = exchangeNames(open.fd, "a", open.fd, "b");
    // Refusing with ENOTSUP is allowed, half an exchange is not: on 0 "a" must read "second" and
    // "b" "first", otherwise both keep their own content.
    ASSERT_TRUE(result == 0 || result == ENOTSUP) << result;
    EXPECT_EQ(readFile(folder / "a"), bytes(result == 0 ? "second" : "first"));
    EXPECT_EQ(readFile(folder / "b"), bytes(result == 0 ? "first" : "second"));
}

TEST(SystemCalls, CopiesInTheKernelOrSaysItCannotBeforeWritingAnything)
{
    TempFolder folder;
    // 100003 bytes with a distinct tail, so a copy cut short or missing its end differs from the
    // input.
    const std::vector<std::uint8_t> content = bytes(std::string(100000, 'x') + "end");
    writeFile(folder / "in", content);
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share ? "shared blocks" : "copied in the kernel");
        const auto outPath = folder / (share ? "shared" : "copied");
        const int in = ::open((folder / "in").c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        bool done = false;
        if (share) {
            done = shareBlocks(in, out) == 0;
        } else {
            std::size_t copied = 0;
            ssize_t step = 0;
            // One call may copy less than asked, so the rest is requested until all 100003 bytes
            // are over, or a step gives 0 or a negative result.
            while (copied < content.size() && (step = copyInKernel(in, out, content.size() - copied)) > 0)
                copied += static_cast<std::size_t>(step);
            done = step >= 0;
            if (!done) {
                // A refusal may only come on the first call, so that a caller can fall back to
                // another way of copying without output to undo.
                EXPECT_EQ(copied, 0u);
            }
        }
        ::close(in);
        ::close(out);
        EXPECT_EQ(readFile(outPath), done ? content : std::vector<std::uint8_t>{});
    }
}

TEST(SystemCalls, BothEndsOfThePipeCloseOnExec)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(closeOnExecPipe(fds), 0);
    for (const int fd : fds)
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    const char sent = 'k';
    char got = 0;
    EXPECT_EQ(::write(fds[1], &sent, 1), 1);
    EXPECT_EQ(::read(fds[0], &got, 1), 1);
    EXPECT_EQ(got, sent);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SystemCalls, AFolderIsKnownAgainWhateverDescriptorShowsIt)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "one");
    std::filesystem::create_directory(folder / "other");
    const OpenFolder first(folder / "one"), again(folder / "one"), other(folder / "other");
    const auto a = identityOf(first.fd), b = identityOf(again.fd), c = identityOf(other.fd);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->inode, b->inode);
    EXPECT_EQ(a->birthSeconds, b->birthSeconds);
    EXPECT_EQ(a->birthNanoseconds, b->birthNanoseconds);
    // Only the inode is compared here, as two folders made in quick succession may carry the same
    // birth time.
    EXPECT_NE(a->inode, c->inode);
    EXPECT_FALSE(identityOf(-1));
}

TEST(SystemCalls, TheCreationMaskReadWithoutSettingIsTheOneInForce)
{
    const mode_t before = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        ::umask(mask);
        // A system may be unable to tell and return nothing; then only the check that the mask is
        // unchanged counts.
        if (const std::optional<unsigned> read = creationMaskWithoutSetting()) {
            EXPECT_EQ(*read, mask);
        }
        // umask can report the mask only by setting one, so this sets the same value again and
        // compares what it returns.
        EXPECT_EQ(::umask(mask), mask) << "the read changed the mask";
    }
    ::umask(before);
}

// A blocked signal sent to the process makes the watch readable and is taken from it, once.
TEST(SystemCalls, ABlockedSignalIsTakenFromTheWatch)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigset_t previous;
    // Blocked before anything is sent, because an unblocked SIGUSR1 would by default end the test
    // program.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &signals, &previous), 0);
    const int fd = watchSignals(signals);
    ASSERT_GE(fd, 0) << errno;
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    pollfd watched{fd, POLLIN, 0};
    // The five-second limit turns a signal that never shows up into a failure instead of a hang.
    ASSERT_EQ(::poll(&watched, 1, 5000), 1);
    EXPECT_EQ(takeSignal(fd), SIGUSR1);
    watched.revents = 0;
    EXPECT_EQ(::poll(&watched, 1, 0), 0) << "the signal was taken twice";
    ::close(fd);
    // Where the system leaves it pending, ignoring it drops it before the mask is restored.
    struct sigaction ignore {
    }, old{};
    // The old handling returns last, so a leftover signal never meets the default action.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &ignore, &old);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace glyphmill::system
