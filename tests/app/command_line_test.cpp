// What the arguments ask for. Usage errors and the export's own forms are driven through the
// real program in the headless export test; here, what can only be seen before any window opens.
#include <gtest/gtest.h>

#include "app/command_line.hpp"

namespace glyphmill::app {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, FilesWithoutOutputOpenWindows)
{
    const struct {
        Args args;
        std::vector<std::filesystem::path> files;
    } cases[] = {
        {{}, {}},
        {{"a.png"}, {"a.png"}},
        {{"/x/a.png", "b.PNG", "notes.txt"}, {"/x/a.png", "b.PNG", "notes.txt"}},  // validation refuses in the window
        {{"--", "-a.png", "--help"}, {"-a.png", "--help"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args), Command(OpenWindows{c.files})) << c.args.size();
}

TEST(CommandLine, ExportForms)
{
    const struct {
        Args args;
        ExportIcons request;
    } cases[] = {
        {{"-o", "out", "a.png"}, {"out", std::nullopt, false, {"a.png"}}},
        {{"-oout", "a.png", "b.png"}, {"out", std::nullopt, false, {"a.png", "b.png"}}},
        {{"a.png", "--keep-iconset", "--output=out", "-n", "N"}, {"out", "N", true, {"a.png"}}},
        {{"--output", "out", "--name=", "a.png"}, {"out", "", false, {"a.png"}}},
        {{"-o", "-n", "a.png"}, {"-n", std::nullopt, false, {"a.png"}}},  // a value is taken as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args), Command(c.request)) << c.args.front();
}

}  // namespace
}  // namespace glyphmill::app
