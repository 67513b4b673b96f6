// The real program, run as a build script would run it: no display, no Qt platform chosen.
// Were a Qt application created, it would find no display and refuse to start, so every case
// here also proves the headless path never creates one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/icon_generator.hpp"
#include "engine/icon_generator_error.hpp"
#include "tests/app/headless_fixture.hpp"
#include "tests/support/environment_variable.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using engine::IconGeneratorError;

const std::string kUsage =
    "Uso: glyphmill [ARCHIVO.png\u2026]\n"
    "     glyphmill --output CARPETA [--name NOMBRE] [--format FORMATO[,FORMATO\u2026]] [--keep-iconset]\n"
    "               [--picture TAMA\u00D1O=DIBUJO.png\u2026] ARCHIVO.png\u2026\n";

// Runs the rest of a test from another current folder, and goes back at its end.
class InFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. The current folder
    // belongs to the whole process and is inherited by the programs a test starts, which is how
    // relative arguments reach them.
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    // Runs on an early return too, and, for a local in a test body, before the fixture's temporary
    // folder is destroyed.
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

std::string description(const std::exception& error)
{
    return engine::localizedDescription(error);
}

// Builds the error by hand from a path and a reason, so the expected text follows the engine's own
// wording instead of a copy kept here. It serves any std::errc, including not_a_directory.
std::string missing(const fs::path& path, std::errc reason)
{
    return description(fs::filesystem_error("", path, std::make_error_code(reason)));
}

class HeadlessExport : public HeadlessProgramTest {
protected:
    // Reads the folder afresh at each call. The tests compare it with lists in name order, not in
    // the order the files were made.
    std::vector<std::string> made() const { return listFolder(out); }
};

TEST_F(HeadlessExport, MakesTheSameIconAsTheEngineAndPrintsItsPath)
{
    const auto run = glyphmill({"--output", out.string(), logo.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, (out / "logo.icns").string() + "\n");

    // The reference icon goes beside the output folder, not into it, so that made() still lists
    // just what the program wrote.
    fs::create_directory(folder / "engine");
    const auto direct = engine::IconGenerator::generate(logo, folder / "engine", "logo", false,
                                                        engine::Toolset{GLYPHMILL_SIPS, GLYPHMILL_ICONUTIL});
    // A byte-for-byte comparison, which holds only while the same picture and tools give the same
    // bytes on every run.
    EXPECT_EQ(readFile(out / "logo.icns"), readFile(direct.icnsURL));
    EXPECT_EQ(made(), std::vector<std::string>{"logo.icns"});
}

TEST_F(HeadlessExport, NameAndIconsetOptions)
{
    struct Case {
        Args options;
        std::vector<std::string> printed;  // file names in the output folder, in printed order
    };
    // In "a/b:c" both the slash and the colon become dashes, giving "a-b-c", so a name can never
    // lead into another folder. The cleaned name is used for the .iconset as well as the .icns.
    const std::vector<Case> cases = {
        {{"-n", "Mi icono"}, {"Mi icono.icns"}},
        {{"--name=a/b:c"}, {"a-b-c.icns"}},    // sanitised as in the window
        {{"--name", "  "}, {"AppIcon.icns"}},  // nothing left: the fallback name
        {{"--keep-iconset"}, {"logo.icns", "logo.iconset"}},
        {{"-nApp", "--keep-iconset"}, {"App.icns", "App.iconset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        // Each case starts with an empty folder, so nothing left by an earlier one can be counted.
        // It must be created again because the program refuses an output folder that does not
        // exist.
        fs::remove_all(out);
        fs::create_directory(out);
        Args args = {"-o", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(logo.string());
        const auto run = glyphmill(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::string expected;
        for (const std::string& name : c.printed)
            expected += (out / name).string() + "\n";
        EXPECT_EQ(run.output, expected);
        // The iconset is printed second, hence index 1. It holds ten pictures: the sides 16, 32,
        // 128, 256 and 512, each at normal and @2x scale.
        if (c.printed.size() == 2) {
            EXPECT_EQ(listFolder(out / c.printed[1]).size(), 10u);
        }
    }
}

TEST_F(HeadlessExport, RelativePathsAreTakenFromTheCurrentFolderAndPrintedInFull)
{
    // The program inherits this folder, so "out" and "logo.png" lead to the fixture's own paths.
    // The expected line uses the full path although the argument was relative.
    const InFolder inFolder(folder.path());
    const auto run = glyphmill({"-o", "out", "logo.png"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, (out / "logo.icns").string() + "\n");
}

// The window and the command line take the default name by one rule, and a name typed with a
// line break or made of dots gives a name that prints on one line and is not hidden.
TEST_F(HeadlessExport, NamesAreCleanedAsInTheWindow)
{
    // std::filesystem gives ".png" the stem ".png" and no extension. The file must still be
    // accepted as a PNG and get the fallback name, not a hidden ".png.icns".
    const fs::path dotOnly = writePng(folder / ".png", 1024, 1024);
    struct Case {
        Args nameArgs;
        fs::path picture;
        std::string made;
    };
    const std::vector<Case> cases = {
        {{}, dotOnly, "AppIcon.icns"},
        {{"-n", ".."}, logo, "AppIcon.icns"},
        {{"-n", "a\nb"}, logo, "a-b.icns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        Args args = {"-o", out.string()};
        args.insert(args.end(), c.nameArgs.begin(), c.nameArgs.end());
        args.push_back(c.picture.string());
        const auto run = glyphmill(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, (out / c.made).string() + "\n");
        EXPECT_EQ(made(), std::vector<std::string>{c.made});
        // Two cases make AppIcon.icns, so without this removal the second could find the first
        // one's file and pass without making any.
        fs::remove(out / c.made);
    }
}

TEST_F(HeadlessExport, EachFailureGetsTheWindowsTextNamingItsPicture)
{
    // Only the width is wrong, and the two sides differ, so a message that swapped width and
    // height would not match.
    const fs::path small = writePng(folder / "small.png", 512, 1024);
    // The contents are a valid PNG of the right size; the .jpg ending alone gets it refused.
    const fs::path notPng = writePng(folder / "logo.jpg", 1024, 1024);
    const fs::path damaged = folder / "damaged.png";
    // The header announces the right size, so the failure must come from the missing picture data
    // and be reported as an invalid image, not an invalid size.
    writeFile(damaged, pngHeaderOnly(1024, 1024));
    const fs::path absent = folder / "absent.png";

    struct Case {
        fs::path picture;
        std::string text;
    };
    const std::vector<Case> cases = {
        {small, IconGeneratorError::invalidSize(512, 1024).errorDescription()},
        {notPng, IconGeneratorError::invalidImage().errorDescription()},
        {damaged, IconGeneratorError::invalidImage().errorDescription()},
        {absent, "El archivo no existe."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.filename().string());
        const auto run = glyphmill({"-o", out.string(), c.picture.string()});
        EXPECT_EQ(run.exitCode, 1);
        // Standard output carries only the paths of files made, so a script reading it gets
        // nothing from a failed picture.
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "glyphmill: " + c.picture.string() + ": " + c.text + "\n");
        EXPECT_TRUE(made().empty());
    }
}

TEST_F(HeadlessExport, AnOutputFolderThatIsNoFolderIsToldOnceBeforeAnyPicture)
{
    writeFile(folder / "file", std::vector<std::uint8_t>{1});
    const struct {
        fs::path output;
        std::string text;
    } cases[] = {
        {folder / "nowhere", missing(folder / "nowhere", std::errc::no_such_file_or_directory)},
        {folder / "file", missing(folder / "file", std::errc::not_a_directory)},
    };
    for (const auto& c : cases) {
        // The picture is given twice on purpose: an error told once per picture would print two
        // lines and fail the exact comparison below.
        const auto run = glyphmill({"-o", c.output.string(), logo.string(), logo.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "glyphmill: " + c.text + "\n");
    }
    // A missing output folder is reported, never created.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(HeadlessExport, SeveralPicturesEachMakeTheirOwnIconInOrder)
{
    const fs::path second = writePng(folder / "second.png", 1024, 1024, PngLayout{2, 8});
    // Placed between two good pictures, it shows that one failure does not stop the ones after it.
    const fs::path small = writePng(folder / "small.png", 16, 16);
    fs::create_directory(folder / "again");
    // Lies in another folder but has the same stem as the logo, so both would be written as
    // logo.icns.
    const fs::path sameName = writePng(folder / "again" / "logo.png", 1024, 1024);

    const auto run = glyphmill(
        {"-o", out.string(), "--keep-iconset", second.string(), small.string(), logo.string(), sameName.string()});
    // One refused picture is enough for exit code 1, even though two icons were made and printed.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, (out / "second.icns").string() + "\n" + (out / "second.iconset").string() + "\n" +
                              (out / "logo.icns").string() + "\n" + (out / "logo.iconset").string() + "\n");
    // The later picture of the same name would replace an icon just reported as made.
    EXPECT_EQ(run.errors, "glyphmill: " + small.string() + ": " +
                              IconGeneratorError::invalidSize(16, 16).errorDescription() + "\n" +
                              "glyphmill: " + sameName.string() +
                              ": \u00ABlogo.icns\u00BB ya se ha creado a partir de " + logo.string() + "\n");
    // Name order puts logo first here, while the printed list above keeps the order of the
    // arguments, with second first.
    EXPECT_EQ(made(), (std::vector<std::string>{"logo.icns", "logo.iconset", "second.icns", "second.iconset"}));
}

TEST_F(HeadlessExport, UsageErrorsExitTwoWithTheUsageLineAndMakeNothing)
{
    const std::string dir = out.string();
    const std::string png = logo.string();
    // Giving --output twice is refused even with equal values, and "--out" is not taken as short
    // for "--output". A lone "-" does not mean standard input, and Qt's own "-platform" is unknown
    // here like any other option.
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"-o"}, "falta el valor de --output"},
        {{png, "--output"}, "falta el valor de --output"},
        {{"-o", dir}, "falta la imagen: ARCHIVO.png"},
        {{"-o", dir, "--"}, "falta la imagen: ARCHIVO.png"},
        {{"--output=", png}, "la carpeta de --output est\u00E1 vac\u00EDa"},
        {{"-o", dir, "-o", dir, png}, "--output se ha dado dos veces"},
        {{"-o", dir, "-n", "a", "--name", "b", png}, "--name se ha dado dos veces"},
        {{"-o", dir, "-n", "a", png, png}, "--name solo vale con una imagen"},
        {{"--name", "a", png}, "--name, --format, --keep-iconset y --picture solo valen con --output"},
        {{"--keep-iconset", png}, "--name, --format, --keep-iconset y --picture solo valen con --output"},
        {{"-o", dir, "--bogus", png}, "opci\u00F3n desconocida: \u00AB--bogus\u00BB"},
        {{"-o", dir, "--out", png}, "opci\u00F3n desconocida: \u00AB--out\u00BB"},
        {{"-o", dir, "-", png}, "opci\u00F3n desconocida: \u00AB-\u00BB"},
        {{"-platform", "offscreen", png}, "opci\u00F3n desconocida: \u00AB-platform\u00BB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = glyphmill(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "glyphmill: " + c.message + "\n" + kUsage);
    }
    // Checked once after the loop, since no case may leave anything behind.
    EXPECT_TRUE(made().empty());
}

TEST_F(HeadlessExport, OptionsMayFollowThePicturesAndDoubleDashEndsThem)
{
    const fs::path dashed = writePng(folder / "-dashed.png", 1024, 1024);
    // The dashed picture has to be given by a relative name: a full path starts with "/" and would
    // never be mistaken for an option, so "--" would go untested.
    const InFolder inFolder(folder.path());
    const auto run = glyphmill({"logo.png", "--output=" + out.string(), "--", "-dashed.png"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, (out / "logo.icns").string() + "\n" + (out / "-dashed.icns").string() + "\n");
}

// The shell takes the argument after the script as $0 and the rest as "$@", so exec replaces it
// with the program and passes the paths on untouched. Writes to /dev/full fail for lack of space,
// possibly not until buffered output is flushed, so success can be reported only after the flush.
TEST_F(HeadlessExport, AListThatCannotBeWrittenIsAFailure)
{
    // Standard output on a full device: the icon is made, but the caller never learns of it.
    const auto run = runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", GLYPHMILL_PROGRAM, "-o", out.string(), logo.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "glyphmill: no se ha podido escribir la lista de archivos creados en la salida est\u00E1ndar\n");
}

// A display number nobody serves here: neither a socket file nor an abstract one.
std::string freeXDisplay()
{
    // Adding a line break to each entry lets the search below match whole path endings, so display
    // 97 is not taken for busy because of 970. Abstract sockets appear with a leading "@", which a
    // substring search passes over. If the list cannot be opened this stays empty and the socket
    // files alone decide.
    std::string sockets;
    std::ifstream unixSockets("/proc/net/unix");
    for (std::string line; std::getline(unixSockets, line);)
        sockets += line + '\n';
    // The loop has no upper bound and ends at the first number that neither check finds in use.
    for (int number = 97;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!fs::exists(socket) && sockets.find(socket + '\n') == std::string::npos)
            return ":" + std::to_string(number);
    }
}

TEST_F(HeadlessExport, AWindowWithoutADisplayIsOneLineAndExitOne)
{
    // Covers the empty window and the one opened for a picture. The fixture has already removed
    // the display variables, so there is no attempted display to name in the message.
    for (const Args& args : {Args{}, Args{logo.string()}}) {
        const auto run = glyphmill(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "glyphmill: no hay ninguna pantalla donde abrir la ventana; con --output se crean "
                              "iconos sin ella.\n");
    }
}

// A display named but not there gives the same line, naming what was tried, instead of Qt's
// English lines and its abort.
TEST_F(HeadlessExport, ADisplayThatCannotBeOpenedIsTheSameLineNamingIt)
{
    const std::string x = freeXDisplay();
    // Wayland looks for its socket by name in XDG_RUNTIME_DIR, so an empty folder guarantees that
    // "wayland-9" is not there.
    const TempFolder runtime;
    // The runtime folder is meant to be open to its owner only. Qt can warn about other
    // permissions, and an extra line would break the exact comparison of the errors.
    fs::permissions(runtime.path(), fs::perms::owner_all);
    // Declared after the folder, so the variable is put back before the folder it names is
    // destroyed.
    const ScopedEnvironmentVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        std::string tried;
    };
    // With both displays set, the message names Wayland first and then X, whatever the program
    // tried in between.
    const std::vector<Case> cases = {
        {{{"DISPLAY", x}}, "DISPLAY=" + x},
        {{{"WAYLAND_DISPLAY", "wayland-9"}}, "WAYLAND_DISPLAY=wayland-9"},
        {{{"WAYLAND_DISPLAY", "wayland-9"}, {"DISPLAY", x}}, "WAYLAND_DISPLAY=wayland-9, DISPLAY=" + x},
        {{{"QT_QPA_PLATFORM", "xcb"}}, "QT_QPA_PLATFORM=xcb"},
        {{{"QT_QPA_PLATFORM", "no-such-platform"}}, "QT_QPA_PLATFORM=no-such-platform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tried);
        // The holders live as long as one pass of the loop, so each case starts without the last
        // one's variables. Otherwise DISPLAY from the first case would also show up in the second
        // one's message.
        std::vector<std::unique_ptr<ScopedEnvironmentVariable>> set;
        for (const auto& [name, value] : c.environment)
            set.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value));
        const auto run = glyphmill({logo.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "glyphmill: no hay ninguna pantalla donde abrir la ventana (no se pudo abrir " +
                                  c.tried + "); con --output se crean iconos sin ella.\n");
    }
}

TEST_F(HeadlessExport, HelpAndVersion)
{
    // Help wins over errors: "-o" does not swallow "--help" as its folder, although it would take
    // "-n", and "-h" is honoured even after an unknown option.
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"-o", "--help"}, Args{"--bogus", "-h"}}) {
        const auto run = glyphmill(args);
        EXPECT_EQ(run.exitCode, 0);
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the help begin with the usage text and lets more follow.
        EXPECT_EQ(run.output.rfind(kUsage, 0), 0u) << run.output;
        EXPECT_NE(run.output.find("--keep-iconset"), std::string::npos);
        EXPECT_EQ(run.errors, "");
    }
    const auto version = glyphmill({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("glyphmill ") + GLYPHMILL_EXPECTED_VERSION + "\n");
    EXPECT_TRUE(made().empty());
}

}  // namespace
}  // namespace glyphmill::testing
