/*
 * Starts real child processes through runCommand and StartedCommand and checks what the caller
 * gets back, what the child received and what is left afterwards. The child is usually a fake tool
 * put into a fresh temporary folder with settings that script its behaviour; it leaves files
 * there, which the test reads once the run has ended. Failures come as exceptions, which failureOf
 * turns into an optional, so that one table can hold both successes and failures.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "engine/command_runner.hpp"
#include "engine/icon_generator_error.hpp"
#include "tests/engine/fake_tools.hpp"
#include "tests/support/environment_variable.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;

// The error a run threw, or nothing when it succeeded.
std::optional<IconGeneratorError::CommandFailed> failureOf(const fs::path& tool,
                                                           const testing::Arguments& arguments = {})
{
    try {
        runCommand(tool.string(), arguments);
    } catch (const IconGeneratorError& error) {
        if (const auto* failed = std::get_if<IconGeneratorError::CommandFailed>(&error.value()))
            return *failed;
        // Another kind of error also ends in returning nothing, which a caller would take for
        // success; the failure recorded here still fails the test.
        ADD_FAILURE() << "unexpected case: " << error.what();
    }
    return std::nullopt;
}

struct OutcomeCase {
    // Doubles as the test's name suffix, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* what;
    Settings settings;
    // An empty string is not nothing: status_one_says_nothing expects a failure whose message is
    // empty.
    std::optional<std::string> message;  // nothing: the run succeeds
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// object's raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.what;
}

class RunOutcome : public ::testing::TestWithParam<OutcomeCase> {
protected:
    testing::TempFolder folder;
};

TEST_P(RunOutcome, FollowsTheExitStatusAndStandardError)
{
    const fs::path tool = testing::installFakeTool(folder.path(), "tool", GetParam().settings);
    const auto failure = failureOf(tool);
    // Stops the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(failure.has_value(), GetParam().message.has_value());
    if (!failure)
        return;
    EXPECT_EQ(failure->command, tool.string());
    // Sizes are compared first and the texts only as a bool, so a mismatch in the megabyte case
    // prints two numbers and at most 200 bytes rather than both messages.
    EXPECT_EQ(failure->message.size(), GetParam().message->size());
    EXPECT_TRUE(failure->message == *GetParam().message) << failure->message.substr(0, 200);
}

// 1048576 and 8388608 bytes, far beyond the 64 KiB a Linux pipe holds by default. A failing fake
// tool writes half its output, then the run of errors, then the other half, so a runner that
// drained one pipe to its end before reading the other would hang.
const std::string kMegabyte = std::to_string(1 << 20);
const std::string kEightMegabytes = std::to_string(8 << 20);

// Success depends on the exit status alone: output noise does not matter, and a failure without
// any error text is still a failure. Error text that is not valid UTF-8 is replaced as a whole by
// a fixed sentence, while valid text keeps even its leading space and final newline. A signal
// without a description is given by number, taken from the macro because signal numbers differ
// between platforms.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOutcome,
    ::testing::Values(
        OutcomeCase{"success", {}, std::nullopt},
        OutcomeCase{"success_with_output_noise", {{"stdout_bytes", kEightMegabytes}}, std::nullopt},
        OutcomeCase{"status_one_says_nothing", {{"status", "1"}}, ""},
        OutcomeCase{"message_kept_verbatim",
                    {{"status", "3"}, {"stderr_hex", testing::hex(" fall\u00F3 la escala \u00D7 2\n")}},
                    " fall\u00F3 la escala \u00D7 2\n"},
        OutcomeCase{"high_status", {{"status", "255"}, {"stderr_hex", testing::hex("x")}}, "x"},
        OutcomeCase{"not_utf8", {{"status", "1"}, {"stderr_hex", "6f6bff0a"}}, "Error desconocido."},
        OutcomeCase{"overlong_utf8", {{"status", "1"}, {"stderr_hex", "c0af"}}, "Error desconocido."},
        OutcomeCase{"megabyte_of_errors_and_noise",
                    {{"status", "2"}, {"stderr_bytes", kMegabyte}, {"stdout_bytes", kEightMegabytes}},
                    std::string(1 << 20, 'e')},
        // Killed, the signal is the reason, in words, before whatever the program had said.
        OutcomeCase{"killed_by_signal",
                    {{"signal", std::to_string(SIGKILL)}, {"stderr_hex", testing::hex("adi\u00F3s")}},
                    "El programa ha terminado por la se\u00F1al SIGKILL (terminaci\u00F3n forzosa).\n\nadi\u00F3s"},
        OutcomeCase{
            "aborted",
            {{"signal", std::to_string(SIGABRT)}},
            "El programa ha terminado por la se\u00F1al SIGABRT (el programa se ha abortado a s\u00ED mismo)."},
        OutcomeCase{"rare_signal",
                    {{"signal", std::to_string(SIGUSR1)}},
                    "El programa ha terminado por la se\u00F1al " + std::to_string(SIGUSR1) + "."}),
    [](const auto& info) { return std::string(info.param.what); });

// The arguments hold what a shell would split, expand or run, plus an empty one and one that looks
// like an option. The record ends each argument in NUL, so the empty string and the line break can
// be told apart when it is read back.
TEST(RunCommand, PassesEveryArgumentUnchangedAndAlone)
{
    testing::TempFolder folder;
    const fs::path calls = folder.path() / "calls";
    // The fake tool writes its record into this folder but does not create it; without the folder
    // it would exit with status 92.
    fs::create_directory(calls);
    const fs::path tool = testing::installFakeTool(folder.path(), "tool", {{"record", calls.string()}});
    const testing::Arguments arguments = {
        "two words",
        "\"double\" and 'single'",
        "line\nbreak",
        "\u00F1and\u00FA \u00D7 \u65E5\u672C",
        "",
        "$HOME",
        "*",
        "a;b|c && d",
        "--out",
        " leading and trailing ",
    };

    EXPECT_FALSE(failureOf(tool, arguments));

    // The record starts with argv[0], so the tool's own path is expected first. Comparing with a
    // list of one call also shows that the tool ran exactly once.
    testing::Arguments expected = {tool.string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(testing::recordedCalls(calls), std::vector<testing::Arguments>{expected});
}

// What a run adds to the environment replaces a variable of the same name rather than sitting
// beside it; everything else of this process's environment reaches the child as it is.
TEST(RunCommand, AddsItsVariablesToThisProcesssEnvironment)
{
    testing::TempFolder folder;
    const testing::ScopedEnvironmentVariable replaced("GLYPHMILL_TEST_REPLACED", "before");
    const testing::ScopedEnvironmentVariable kept("GLYPHMILL_TEST_KEPT", "as it is");
    // Begins with the whole name of the replaced variable, so a comparison that stopped before the
    // equals sign would wrongly drop it.
    const testing::ScopedEnvironmentVariable prefix("GLYPHMILL_TEST_REPLACED_NOT", "a longer name");
    const fs::path tool = testing::installFakeTool(folder.path(), "tool", {{"environment", folder.path().string()}});
    RunCancellation cancellation;
    // The fake tool names its environment listing after the argument that follows -o, hence the
    // file "out" read below.
    runCommand(tool.string(), {"-o", "out"}, cancellation, {"GLYPHMILL_TEST_REPLACED=after", "GLYPHMILL_TEST_NEW=1"});

    // A multiset ignores the order of the environment but keeps repeats, so a variable passed
    // twice would show up.
    std::multiset<std::string> ours;
    std::ifstream in(folder.path() / "out");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("GLYPHMILL_TEST_"))
            ours.insert(line);
    EXPECT_EQ(ours, (std::multiset<std::string>{"GLYPHMILL_TEST_KEPT=as it is", "GLYPHMILL_TEST_NEW=1",
                                                "GLYPHMILL_TEST_REPLACED=after",
                                                "GLYPHMILL_TEST_REPLACED_NOT=a longer name"}));
}

struct LaunchCase {
    const char* what;
    // Prepares the path inside the test's own folder and returns it; the folder itself is a valid
    // answer.
    std::function<fs::path(const fs::path& folder)> make;
    int error;
};

void PrintTo(const LaunchCase& c, std::ostream* out)
{
    *out << c.what;
}

class LaunchFailure : public ::testing::TestWithParam<LaunchCase> {};

// A program that cannot be started is reported as the same CommandFailed as one that ran and
// failed, with the system's text for the errno value as its message.
TEST_P(LaunchFailure, GivesTheSystemsDescription)
{
    testing::TempFolder folder;
    const fs::path path = GetParam().make(folder.path());
    const auto failure = failureOf(path, {"-z", "16", "16"});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->command, path.string());
    EXPECT_EQ(failure->message, std::generic_category().message(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LaunchFailure,
    ::testing::Values(LaunchCase{"missing", [](const fs::path& f) { return f / "no such tool"; }, ENOENT},
                      LaunchCase{"missing_folder", [](const fs::path& f) { return f / "absent" / "sips"; }, ENOENT},
                      LaunchCase{"not_executable",
                                 [](const fs::path& f) {
                                     std::ofstream(f / "plain") << "#!/bin/sh\nexit 0\n";
                                     // The script itself would run and succeed; only the missing
                                     // execute permission makes the launch fail.
                                     fs::permissions(f / "plain", fs::perms::owner_read | fs::perms::owner_write);
                                     return f / "plain";
                                 },
                                 EACCES},
                      LaunchCase{"folder", [](const fs::path& f) { return f; }, EACCES},
                      LaunchCase{"not_a_program",
                                 [](const fs::path& f) {
                                     // Executable, but in no format the kernel can load. A
                                     // launcher that falls back to the shell on ENOEXEC, as execvp
                                     // does, would not report this error.
                                     std::ofstream(f / "garbage") << std::string("\x01\x02\x03 not a program", 18);
                                     fs::permissions(f / "garbage", fs::perms::owner_all);
                                     return f / "garbage";
                                 },
                                 ENOEXEC}),
    [](const auto& info) { return std::string(info.param.what); });

// A run started and then given up, as when the work that was to wait for it throws, leaves no
// child behind: it is ended and reaped, not waited out.
TEST(StartedCommand, NeverFinishedIsEndedAndReaped)
{
    testing::TempFolder folder;
    const fs::path pids = folder.path() / "pids";
    fs::create_directory(pids);
    const fs::path started = folder.path() / "started";
    // Nothing creates "never", so left alone the tool would wait a minute and then fail by itself.
    const fs::path tool = testing::installFakeTool(
        folder.path(), "tool",
        {{"pids", pids.string()}, {"started", started.string()}, {"wait_for", (folder.path() / "never").string()}});
    RunCancellation cancellation;
    {
        StartedCommand run(tool.string(), {}, cancellation);
        // The tool leaves its process id before it creates "started", so from here on there is a
        // recorded child for the final check to look for. Leaving the block then destroys the run
        // without finish having been called.
        ASSERT_TRUE(testing::waitForFile(started));
    }
    EXPECT_TRUE(testing::childrenLeft(pids).empty());
}

TEST(RunCommand, LetsNoOtherDescriptorIntoTheChild)
{
    testing::TempFolder folder;
    const int inheritable = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(inheritable, 0);
    const fs::path listing = folder.path() / "fds";
    const fs::path tool = testing::installFakeTool(folder.path(), "tool", {{"fds", listing.string()}});

    EXPECT_FALSE(failureOf(tool));
    ::close(inheritable);

    // The tool leaves out the descriptor it reads the list through and opens this file only
    // afterwards, so neither appears in it.
    std::ifstream in(listing);
    std::vector<int> open;
    for (int fd; in >> fd;)
        open.push_back(fd);
    EXPECT_EQ(open, (std::vector<int>{0, 1, 2}));
}

// A descriptor handed to the child reaches it on descriptor 3, whatever its number here, and
// nothing else comes with it.
TEST(StartedCommand, HandsTheChildOneDescriptorOnThree)
{
    testing::TempFolder folder;
    const fs::path listing = folder.path() / "fds";
    const fs::path copy = folder.path() / "handed copy";
    const fs::path tool =
        testing::installFakeTool(folder.path(), "tool", {{"fds", listing.string()}, {"handed", copy.string()}});
    std::ofstream(folder.path() / "handed") << "the handed file";
    // 3 is the special case: duplicating a descriptor onto its own number with dup2 does nothing
    // and leaves close-on-exec set, so the child would lose it. 40 covers a descriptor that has to
    // change its number.
    for (const int number : {3, 40}) {
        const int opened = ::open((folder.path() / "handed").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        const bool moved = opened != number;
        // Gives the lowest free number from the requested one upwards. With only 0 to 2 in use,
        // open returns 3: the first round uses it as it is, the second duplicates it to 40 and
        // closes 3.
        const int handed = moved ? ::fcntl(opened, F_DUPFD_CLOEXEC, number) : opened;
        ASSERT_GE(handed, number) << "descriptor " << number << " is taken";
        if (moved)
            ::close(opened);
        RunCancellation cancellation;
        // Waits for the child, so both files are complete when they are read below. The descriptor
        // still belongs to the test, which closes it itself.
        StartedCommand(tool.string(), {}, cancellation, {}, {}, handed).finish();
        ::close(handed);

        std::ifstream in(listing);
        std::vector<int> open;
        for (int fd; in >> fd;)
            open.push_back(fd);
        EXPECT_EQ(open, (std::vector<int>{0, 1, 2, 3})) << "handed from " << handed;
        std::ifstream read(copy);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "the handed file")
            << "handed from " << handed;
    }
}

}  // namespace
}  // namespace glyphmill::engine
