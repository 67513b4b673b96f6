#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>

#include "engine/icon_generator.hpp"
#include "platform/image/png_reader.hpp"
#include "tests/support/environment_variable.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;

// Reads four bytes, most significant first: 00 00 01 02 gives 258. There is no bounds check, so
// the caller must make sure that at + 4 does not pass the end. The cast to unsigned char keeps a
// byte such as FF from being sign-extended over the higher bits.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// What Pillow, an independent reader, makes of the file: its largest size, or the error.
std::string pillowView(const fs::path& icns)
{
    // Single quotes let the paths hold spaces, as "Mi icono.icns" does, but a path with a single
    // quote in it would end the quoting early. Standard error joins the output so that a Python
    // error shows up in the failed comparison.
    const std::string command = std::string("'") + GLYPHMILL_PILLOW_PYTHON +
                                "' -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                                "print(im.format, im.size[0], im.size[1], im.mode)' '" +
                                icns.string() + "' 2>&1";
    // The deleter closes the pipe and waits for the child. If popen fails, the pointer is null,
    // the loop is skipped and the empty result fails the caller's comparison.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::string output;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

TEST(EndToEnd, FindsTheToolsBuiltBesideThePrograms)
{
    const Toolset tools = Toolset::platformDefault();
    // Compares the files themselves, not the spelling of their paths, so a link or a relative path
    // to the same tool passes.
    EXPECT_TRUE(fs::equivalent(tools.resizer, GLYPHMILL_SIPS)) << tools.resizer;
    EXPECT_TRUE(fs::equivalent(tools.packer, GLYPHMILL_ICONUTIL)) << tools.packer;
}

TEST(EndToEnd, TurnsARealPictureIntoAnIcnsWithTheRealTools)
{
    testing::TempFolder folder;
    const fs::path source = folder.path() / "mi logo.png";
    const fs::path destination = folder.path() / "salida";
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(destination);
    fs::create_directories(temporary);
    testing::writePng(source, 1024, 1024);
    // Must be set before the generation starts, so that its work folder lands where the last check
    // of this test looks for leftovers.
    const testing::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.string());

    const auto result = IconGenerator::generate(source, destination, "Mi icono", true);

    ASSERT_EQ(result.icnsURL, destination / "Mi icono.icns");
    std::ifstream in(result.icnsURL, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Stops the test here on a short file, because the two reads below need the first 8 bytes.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "icns");
    // The length field in the header counts the whole file, header included.
    EXPECT_EQ(bigEndian32(bytes, 4), bytes.size());
    EXPECT_EQ(pillowView(result.icnsURL), "ICNS 1024 1024 RGBA\n");

    // Also guards the dereferences below: an empty optional never equals a path.
    ASSERT_EQ(result.iconsetURL, destination / "Mi icono.iconset");
    // The @2x files hold twice the pixels their name states, so 32, 256 and 512 each appear twice.
    const std::pair<const char*, std::uint32_t> rows[] = {
        {"icon_16x16.png", 16},        {"icon_16x16@2x.png", 32},    {"icon_32x32.png", 32},
        {"icon_32x32@2x.png", 64},     {"icon_128x128.png", 128},    {"icon_128x128@2x.png", 256},
        {"icon_256x256.png", 256},     {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
        {"icon_512x512@2x.png", 1024},
    };
    for (const auto& [name, pixels] : rows) {
        SCOPED_TRACE(name);
        const auto header = image::readPngHeader(*result.iconsetURL / name);
        EXPECT_EQ(header.width, pixels);
        EXPECT_EQ(header.height, pixels);
    }
    // Resizing to the source's own size keeps the picture.
    EXPECT_TRUE(image::decodePng(*result.iconsetURL / "icon_512x512@2x.png") == image::decodePng(source));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Every format with the kept folder, the work folder on the destination's file system, where a
// file could be given a second name: each output is a file of its own, so changing one (its mode,
// its bytes) never changes another.
TEST(EndToEnd, EveryOutputIsAFileOfItsOwn)
{
    testing::TempFolder folder;
    const fs::path source = folder.path() / "logo.png";
    const fs::path destination = folder.path() / "out";
    const fs::path temporary = folder.path() / "tmp";
    fs::create_directories(destination);
    fs::create_directories(temporary);
    testing::writePng(source, 1024, 1024);
    const testing::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.string());

    IconGenerator::generate(source, destination, "logo", true, OutputFormats{true, true, true},
                            Toolset::platformDefault());

    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_EQ(entry.hard_link_count(), 1u) << entry.path();
    }
    EXPECT_EQ(files, 1u + 10u + 1u + 9u);
}

// The source saved over while the icon is made, here by the first resize itself (another picture
// of the right size, then one of half the size): every size still comes from the picture that
// was read and validated, never from the one that replaced it.
TEST(EndToEnd, EverySizeComesFromThePictureReadAtTheStart)
{
    for (const std::uint32_t otherSide : {1024u, 512u}) {
        SCOPED_TRACE(otherSide);
        testing::TempFolder folder;
        const fs::path source = folder.path() / "logo.png";
        const fs::path other = folder.path() / "other.png";
        const fs::path destination = folder.path() / "salida";
        fs::create_directories(destination);
        // Opaque red against opaque blue, so a single pixel is enough to tell which file a size
        // came from.
        testing::writeSolidPng(source, 1024, 1024, {255, 0, 0, 255});
        testing::writeSolidPng(other, otherSide, otherSide, {0, 0, 255, 255});

        Toolset tools = Toolset::platformDefault();
        const fs::path resizer = folder.path() / "swapping-sips";
        {
            // The inner block closes the script before it is run; Linux refuses to execute a file
            // that is still open for writing.
            std::ofstream script(resizer);
            // The marker file limits the swap to the first call. The copy is made under another
            // name and then renamed over the source, so the source path never holds a half-written
            // picture. The final exec hands the unchanged arguments to the real resizer, whose
            // exit status becomes the script's.
            script << "#!/bin/sh\n"
                   << "if [ ! -e '" << (folder.path() / "swapped").string() << "' ]; then\n"
                   << "  touch '" << (folder.path() / "swapped").string() << "'\n"
                   << "  cp '" << other.string() << "' '" << (folder.path() / "next.png").string() << "'\n"
                   << "  mv '" << (folder.path() / "next.png").string() << "' '" << source.string() << "'\n"
                   << "fi\n"
                   << "exec '" << tools.resizer.string() << "' \"$@\"\n";
        }
        fs::permissions(resizer, fs::perms::owner_all);
        tools.resizer = resizer;
        // With one resize at a time, the swap is over before the second resize starts, so the nine
        // later ones would show blue if they read the source path.
        tools.concurrentResizes = 1;

        const auto result = IconGenerator::generate(source, destination, "logo", true, tools);
        // Without this check the test could pass with no swap having happened.
        ASSERT_TRUE(fs::exists(folder.path() / "swapped"));
        ASSERT_TRUE(result.iconsetURL);
        for (const auto& entry : fs::directory_iterator(*result.iconsetURL)) {
            SCOPED_TRACE(entry.path().filename().string());
            const image::Picture picture = image::decodePng(entry.path());
            ASSERT_GE(picture.rgba.size(), 4u);
            // Red starts with 255, 0, 0; the blue replacement would give 0 here and 255 at index
            // 2.
            EXPECT_EQ(picture.rgba[0], 255);
            EXPECT_EQ(picture.rgba[2], 0);
        }
    }
}

// A generation decodes the source once for all its tools; each resize still makes exactly the
// bytes the tool makes of the source on its own, and the icon is the one the packer makes alone
// of those sizes.
// Our packer starts while the resizes run and waits for them; a resize that fails meanwhile ends
// it unreleased: the generation tells that failure, leaves no child behind and packs nothing.
TEST(EndToEnd, AResizeThatFailsEndsThePackerWaitingForIt)
{
    testing::TempFolder folder;
    const fs::path source = folder.path() / "logo.png";
    const fs::path destination = folder.path() / "salida";
    fs::create_directories(destination);
    testing::writeSolidPng(source, 1024, 1024, {255, 0, 0, 255});
    Toolset tools = Toolset::platformDefault();
    ASSERT_TRUE(tools.packerWaitsWhenHeld);
    const fs::path resizer = folder.path() / "failing-sips";
    {
        // The smallest fails late enough that the packer is surely started and waiting by then.
        std::ofstream script(resizer);
        script << "#!/bin/sh\n"
               << "case \"$6\" in */icon_16x16.png) sleep 0.3; echo 'sin sitio' >&2; exit 1;; esac\n"
               << "exec '" << tools.resizer.string() << "' \"$@\"\n";
    }
    fs::permissions(resizer, fs::perms::owner_all);
    tools.resizer = resizer;

    try {
        IconGenerator::generate(source, destination, "logo", false, tools);
        ADD_FAILURE() << "the generation succeeded";
    } catch (const IconGeneratorError& error) {
        const auto* failed = std::get_if<IconGeneratorError::CommandFailed>(&error.value());
        ASSERT_NE(failed, nullptr) << error.what();
        EXPECT_EQ(failed->command, kResizerName);
    }
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(fs::is_empty(destination));
}

TEST(EndToEnd, EveryFileIsWhatTheToolsMakeAlone)
{
    for (const testing::PngLayout layout : {testing::PngLayout{6, 8}, testing::PngLayout{2, 8}}) {
        SCOPED_TRACE(layout.name());
        testing::TempFolder folder;
        const fs::path source = testing::writePng(folder.path() / "logo.png", 1024, 1024, layout);
        const fs::path destination = folder.path() / "salida";
        fs::create_directories(destination);
        const auto result = IconGenerator::generate(source, destination, "logo", true);
        ASSERT_TRUE(result.iconsetURL);
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(*result.iconsetURL)) {
            SCOPED_TRACE(entry.path().filename().string());
            const std::string side = std::to_string(image::readPngHeader(entry.path()).width);
            const fs::path alone = folder.path() / "alone.png";
            const auto run =
                testing::runProgram(GLYPHMILL_SIPS, {"-z", side, side, source.string(), "--out", alone.string()});
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(testing::readFile(entry.path()), testing::readFile(alone));
            ++entries;
        }
        EXPECT_EQ(entries, 10u);
        const fs::path alone = folder.path() / "alone.icns";
        const auto run = testing::runProgram(GLYPHMILL_ICONUTIL,
                                             {"-c", "icns", result.iconsetURL->string(), "-o", alone.string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(testing::readFile(result.icnsURL), testing::readFile(alone));
    }
}

}  // namespace
}  // namespace glyphmill::engine
