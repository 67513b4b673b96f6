// The command line asked to end mid-run, as `timeout`, a cancelled CI job or Ctrl+C would: it
// ends its tools, removes its own folders and exits with 128 plus the signal; killed outright,
// its tools die with it. The real program runs here with slow stand-ins for its tools.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/fake_tools.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;

class Termination : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tools the program leaves behind come to this process, so they can be found and ended.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // A copy of the program beside stand-ins for its tools, where it looks for them.
        const fs::path program = GLYPHMILL_PROGRAM;
        const fs::path toolsFromBin =
            fs::path(GLYPHMILL_SIPS).parent_path().lexically_relative(program.parent_path());
        fs::create_directories(root / "bin");
        tools = (root / "bin" / toolsFromBin).lexically_normal();
        fs::create_directories(tools);
        fs::copy_file(program, root / "bin" / "glyphmill");
        fs::create_directories(out);
        fs::create_directories(temporary);
        fs::create_directories(pids);
        writePng(picture, 1024, 1024);
    }

    void TearDown() override
    {
        for (const int pid : childrenLeft(pids)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The program's tools: the resizer, or the packer after quick resizes, waits until ended.
    void installTools(bool slowPacker)
    {
        const Settings slow = {
            {"pids", pids.string()}, {"started", started.string()}, {"wait_for", (root / "never").string()}};
        Settings quick = {{"outputs", "1"}};
        installFakeTool(tools, "sips", slowPacker ? quick : slow);
        installFakeTool(tools, "iconutil", slowPacker ? slow : quick);
    }

    // Starts the program on the picture, returning once one of its slow tools runs.
    pid_t startMidRun()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", temporary.c_str(), 1);
            const int log = ::open((root / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, STDERR_FILENO);
            ::dup2(log, STDOUT_FILENO);
            const std::string program = (root / "bin" / "glyphmill").string();
            ::execl(program.c_str(), program.c_str(), "-o", out.c_str(), "--keep-iconset", picture.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        EXPECT_TRUE(waitForFile(started)) << "no tool started";
        return child;
    }

    std::vector<std::string> leftIn(const fs::path& folder) const { return listFolder(folder); }

    TempFolder root;
    fs::path tools;
    const fs::path out = root / "out";
    const fs::path temporary = root / "tmp";
    const fs::path pids = root / "pids";
    const fs::path started = root / "started";
    const fs::path picture = root / "logo.png";
};

TEST_F(Termination, EachSignalEndsTheToolsRemovesTheFoldersAndExitsWith128PlusIt)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool whilePacking : {false, true}) {
            SCOPED_TRACE(std::string(::strsignal(signal)) + (whilePacking ? " while packing" : " while resizing"));
            fs::remove_all(tools);
            fs::create_directories(tools);
            fs::remove(started);
            installTools(whilePacking);

            const pid_t program = startMidRun();
            ASSERT_EQ(::kill(program, signal), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(program, &status, 0), program);

            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal)
                << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status)));
            EXPECT_EQ(childrenLeft(pids), std::vector<int>{}) << "tools left running or unreaped";
            EXPECT_EQ(leftIn(out), std::vector<std::string>{}) << "its hidden staging folder stays";
            EXPECT_EQ(leftIn(temporary), std::vector<std::string>{}) << "its work folder stays";
            EXPECT_EQ(fileContent(root / "errors"), "") << "ending is no failure to report";
            TearDown();
        }
    }
}

// SIGKILL cannot be caught: the tools end with the program all the same, and the next run
// sweeps the folders.
TEST_F(Termination, KilledOutrightItsToolsDieWithIt)
{
    installTools(false);
    const pid_t program = startMidRun();
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    for (const auto& entry : fs::directory_iterator(pids)) {
        const pid_t tool = std::stoi(entry.path().filename().string());
        int status = 0;
        // Orphaned, each is this process's child now; one that outlived the program would run on
        // until the stand-in gives up waiting, and exit on its own.
        ASSERT_EQ(::waitpid(tool, &status, 0), tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "tool " << tool << " outlived it";
    }
}

}  // namespace
}  // namespace glyphmill::testing
