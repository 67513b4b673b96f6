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
    // The label is the argument count because the first case has no arguments, and front() on an
    // empty vector is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args), Command(OpenWindows{c.files})) << c.args.size();
}

// Values may stand apart, be attached to a short option or follow "=", and pictures may come
// before options. An option that needs a value takes the next argument even if it starts with a
// dash, so "-o", "-n" exports to a folder called "-n".
TEST(CommandLine, ExportForms)
{
    // "--name=" gives a present but empty name, which must stay distinct from std::nullopt, the
    // state when no name was given.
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

// A format repeated inside one list is harmless, but a second --format is refused. Matching is
// case-sensitive, and "ico," fails because the comma leaves an empty last entry.
TEST(CommandLine, Formats)
{
    // The flags stand for icns, ico and hicolor in that order. The first case gives no -f, so it
    // pins icns alone as the default.
    constexpr ExportFormats icns{true, false, false};
    const struct {
        Args args;
        Command command;
    } cases[] = {
        {{"-o", "out", "a.png"}, ExportIcons{"out", std::nullopt, false, {"a.png"}, icns}},
        {{"-o", "out", "-f", "ico", "a.png"},
         ExportIcons{"out", std::nullopt, false, {"a.png"}, {false, true, false}}},
        {{"-o", "out", "--format=hicolor,icns", "a.png"},
         ExportIcons{"out", std::nullopt, false, {"a.png"}, {true, false, true}}},
        {{"-o", "out", "-ficns,ico,hicolor,ico", "--keep-iconset", "a.png"},
         ExportIcons{"out", std::nullopt, true, {"a.png"}, {true, true, true}}},
        {{"-o", "out", "-f", "png", "a.png"}, UsageError{"formato desconocido: «png» (icns, ico o hicolor)"}},
        {{"-o", "out", "-f", "ico,", "a.png"}, UsageError{"formato desconocido: «» (icns, ico o hicolor)"}},
        {{"-o", "out", "-f", "ICO", "a.png"}, UsageError{"formato desconocido: «ICO» (icns, ico o hicolor)"}},
        {{"-o", "out", "-f", "ico", "-f", "icns", "a.png"}, UsageError{"--format se ha dado dos veces"}},
        {{"-o", "out", "-f"}, UsageError{"falta el valor de --format"}},
        {{"-o", "out", "-f", "ico,hicolor", "--keep-iconset", "a.png"},
         UsageError{"--keep-iconset solo vale con el formato icns"}},
        {{"-f", "ico", "a.png"}, UsageError{"--name, --format, --keep-iconset y --picture solo valen con --output"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args), c.command) << c.args[c.args.size() > 3 ? 3 : 0];
}

// The accepted forms; the refusals are driven through the real program with the export's file
// errors, in one table.
TEST(CommandLine, DrawnPictures)
{
    // Fills in the fields the cases share, so each row shows just its drawings and, where they
    // matter, its formats.
    const auto request = [](engine::DrawnPictures drawn, ExportFormats formats = {}) {
        return ExportIcons{"out", std::nullopt, false, {"a.png"}, formats, std::move(drawn)};
    };
    // Only the first "=" of the value splits it: "32=dir/b=c.png" gives side 32 and the path
    // "dir/b=c.png".
    const struct {
        Args args;
        Command command;
    } cases[] = {
        {{"-o", "out", "--picture", "16=s.png", "--picture=32=dir/b=c.png", "a.png"},
         request({{16, "s.png"}, {32, "dir/b=c.png"}})},
        {{"-o", "out", "-f", "ico", "--picture", "20=t.png", "a.png"},
         request({{20, "t.png"}}, {false, true, false})},
        {{"-o", "out", "-f", "hicolor", "--picture", "22=t.png", "a.png"},
         request({{22, "t.png"}}, {false, false, true})},
        {{"-o", "out", "--picture", "1024=-big.png", "a.png"}, request({{1024, "-big.png"}})},
        {{"--picture", "16=s.png", "a.png"},
         UsageError{"--name, --format, --keep-iconset y --picture solo valen con --output"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args), c.command) << c.args[c.args.size() > 3 ? 3 : 0];
}

}  // namespace
}  // namespace glyphmill::app
