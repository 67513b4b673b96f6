// The formats of the headless export, made by the real program and read by readers we did not
// write: Pillow and icoutils for the .ico, the PNG header of every file of the icon theme set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/png_reader.hpp"
#include "tests/app/headless_fixture.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr std::uint32_t kIcoSides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
constexpr std::uint32_t kHicolorSides[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

std::string side(std::uint32_t pixels)
{
    return std::to_string(pixels) + "x" + std::to_string(pixels);
}

fs::path hicolorFile(const fs::path& folder, std::uint32_t pixels, const std::string& name)
{
    return folder / "hicolor" / side(pixels) / "apps" / (name + ".png");
}

class HeadlessFormats : public HeadlessProgramTest {
protected:
    // The resize tool's own picture of a side, made apart from the program.
    fs::path resized(std::uint32_t pixels)
    {
        const fs::path sides = folder / "sides";
        fs::create_directories(sides);
        const fs::path file = sides / ("icon_" + side(pixels) + ".png");
        if (!fs::exists(file)) {
            const auto text = std::to_string(pixels);
            const auto run = runProgram(GLYPHMILL_SIPS, {"-z", text, text, logo.string(), "--out", file.string()});
            EXPECT_EQ(run.exitCode, 0) << run.errors;
        }
        return file;
    }
};

TEST_F(HeadlessFormats, AllThreeFromOneCallReadCleanlyByOthers)
{
    const auto run = glyphmill({"-o", out.string(), "-f", "icns,ico,hicolor", logo.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::string expected = (out / "logo.icns").string() + "\n" + (out / "logo.ico").string() + "\n";
    for (const std::uint32_t pixels : kHicolorSides)
        expected += hicolorFile(out, pixels, "logo").string() + "\n";
    EXPECT_EQ(run.output, expected);

    // The .icns is the one `-f icns` makes alone.
    const fs::path alone = folder / "alone";
    fs::create_directory(alone);
    ASSERT_EQ(glyphmill({"-o", alone.string(), logo.string()}).exitCode, 0);
    EXPECT_EQ(readFile(out / "logo.icns"), readFile(alone / "logo.icns"));

    // Every entry of the .ico is the resize tool's picture of its side, in Pillow's eyes.
    for (const std::uint32_t pixels : kIcoSides)
        resized(pixels);
    const auto pillow = runProgram(
        GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_CHECK_ICO, (out / "logo.ico").string(), (folder / "sides").string()});
    EXPECT_EQ(pillow.exitCode, 0) << pillow.output << pillow.errors;
    EXPECT_EQ(lineCount(pillow.output), std::size(kIcoSides)) << pillow.output;
    const auto icotool = runProgram(GLYPHMILL_ICOTOOL, {"-l", (out / "logo.ico").string()});
    EXPECT_EQ(icotool.exitCode, 0) << icotool.errors;
    EXPECT_EQ(icotool.errors, "");
    EXPECT_EQ(lineCount(icotool.output), std::size(kIcoSides)) << icotool.output;
    const auto identify = runProgram(GLYPHMILL_IDENTIFY, {(out / "logo.ico").string()});
    EXPECT_EQ(identify.exitCode, 0) << identify.errors;
    EXPECT_EQ(lineCount(identify.output), std::size(kIcoSides)) << identify.output;

    // The theme's pictures are the resize tool's files themselves, of the size their folder says.
    for (const std::uint32_t pixels : kHicolorSides) {
        const fs::path file = hicolorFile(out, pixels, "logo");
        const image::PngHeader header = image::readPngHeader(file);
        EXPECT_EQ(header.width, pixels) << file;
        EXPECT_EQ(header.height, pixels) << file;
        EXPECT_EQ(readFile(file), readFile(resized(pixels))) << file;
    }
    EXPECT_EQ(listFolder(out), (std::vector<std::string>{"hicolor", "logo.icns", "logo.ico"}));
    EXPECT_EQ(listFolder(out / "hicolor").size(), std::size(kHicolorSides));
}

// Each format alone makes only its own files, and several pictures each their own.
TEST_F(HeadlessFormats, EachFormatAloneAndSeveralPictures)
{
    const fs::path second = writePng(folder / "second.png", 1024, 1024);
    auto run = glyphmill({"-o", out.string(), "-f", "ico", logo.string(), second.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, (out / "logo.ico").string() + "\n" + (out / "second.ico").string() + "\n");
    EXPECT_EQ(listFolder(out), (std::vector<std::string>{"logo.ico", "second.ico"}));

    run = glyphmill({"-o", out.string(), "--format=hicolor", logo.string(), second.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(lineCount(run.output), 2 * std::size(kHicolorSides)) << run.output;
    // Both names live side by side in the theme's folders.
    for (const std::uint32_t pixels : kHicolorSides)
        EXPECT_EQ(listFolder(hicolorFile(out, pixels, "logo").parent_path()),
                  (std::vector<std::string>{"logo.png", "second.png"}));
}

// A run that fails replaces nothing of any format, and a run that succeeds replaces only its
// own name's pictures in the theme's folders.
TEST_F(HeadlessFormats, FailingRunReplacesNothingAndOthersPicturesStay)
{
    ASSERT_EQ(glyphmill({"-o", out.string(), "-f", "icns,ico,hicolor", logo.string()}).exitCode, 0);
    writeFile(hicolorFile(out, 48, "other"), std::vector<std::uint8_t>{1, 2, 3});
    const auto before = [&] {
        std::vector<std::vector<std::uint8_t>> contents{readFile(out / "logo.icns"), readFile(out / "logo.ico")};
        for (const std::uint32_t pixels : kHicolorSides)
            contents.push_back(readFile(hicolorFile(out, pixels, "logo")));
        return contents;
    }();

    // The header is whole, so the run starts; the pixels do not decode, so it fails.
    const fs::path damaged = folder / "damaged" / "logo.png";
    fs::create_directory(damaged.parent_path());
    writeFile(damaged, withDamagedImageData(makePng({}, 1024, 1024)));
    const auto run = glyphmill({"-o", out.string(), "-f", "icns,ico,hicolor", damaged.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    std::vector<std::vector<std::uint8_t>> after{readFile(out / "logo.icns"), readFile(out / "logo.ico")};
    for (const std::uint32_t pixels : kHicolorSides)
        after.push_back(readFile(hicolorFile(out, pixels, "logo")));
    EXPECT_TRUE(after == before) << "a failing run replaced something";

    fs::create_directory(folder / "other");
    const fs::path other = writePng(folder / "other" / "logo.png", 1024, 1024, {2, 8});
    ASSERT_EQ(glyphmill({"-o", out.string(), "-f", "hicolor", other.string()}).exitCode, 0);
    EXPECT_NE(readFile(hicolorFile(out, 48, "logo")), before[2 + 4]) << "the new run's picture is in place";
    EXPECT_EQ(readFile(hicolorFile(out, 48, "other")), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(readFile(out / "logo.ico"), before[1]) << "a format not asked for is left alone";
}

// Sides drawn by hand, of several PNG layouts, given with --picture: every entry of each side in
// all three formats is that drawing's pixels, as Pillow (and, for the two ARGB elements of the
// .icns Pillow cannot read, the checker's own reading of the format) sees them.
TEST_F(HeadlessFormats, DrawnSidesArePixelForPixelEveryEntryOfTheirSideInEveryFormat)
{
    const struct {
        std::uint32_t side;
        PngLayout layout;
    } drawings[] = {
        {16, {}},                      // .icns ARGB, .ico bitmap, theme
        {32, {2, 8, false, true}},     // two .icns entries; RGB with a transparent colour
        {24, {3, 8, false, true}},     // a palette with transparency: .ico and theme only
        {512, {6, 16, false, false}},  // 16-bit RGBA: two .icns entries and the theme
    };
    Args args = {"-o", out.string(), "-f", "icns,ico,hicolor", "--keep-iconset"};
    Args check = {GLYPHMILL_PILLOW_CHECK_DRAWN, out.string(), "logo"};
    for (const auto& drawing : drawings) {
        const fs::path file = writePng(folder / ("drawn" + std::to_string(drawing.side) + ".png"), drawing.side,
                                       drawing.side, drawing.layout);
        args.push_back("--picture");
        args.push_back(std::to_string(drawing.side) + "=" + file.string());
        check.push_back(std::to_string(drawing.side) + "=" + file.string());
    }
    args.push_back(logo.string());
    const auto run = glyphmill(args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto pillow = runProgram(GLYPHMILL_PYTHON, check);
    EXPECT_EQ(pillow.exitCode, 0) << pillow.output << pillow.errors;
    // 16: icns, ico, theme; 32: two icns, ico, theme; 24: ico, theme; 512: two icns, theme.
    EXPECT_EQ(lineCount(pillow.output), 3u + 4u + 2u + 3u) << pillow.output;

    // The kept folder holds them as the .icns does, and the undrawn sides are resized as ever.
    EXPECT_EQ(image::decodePng(out / "logo.iconset" / "icon_16x16@2x.png"), image::decodePng(folder / "drawn32.png"));
    const fs::path plain = folder / "plain";
    fs::create_directory(plain);
    ASSERT_EQ(glyphmill({"-o", plain.string(), "-f", "icns,ico,hicolor", "--keep-iconset", logo.string()}).exitCode,
              0);
    EXPECT_EQ(readFile(out / "logo.iconset" / "icon_128x128.png"),
              readFile(plain / "logo.iconset" / "icon_128x128.png"));
    EXPECT_EQ(readFile(out / "hicolor" / "48x48" / "apps" / "logo.png"),
              readFile(plain / "hicolor" / "48x48" / "apps" / "logo.png"));
    // And the checker tells a resized entry from a drawn one.
    check[1] = plain.string();
    EXPECT_NE(runProgram(GLYPHMILL_PYTHON, check).exitCode, 0);
}

// Every way --picture is refused: a usage error (2) for what the arguments alone show, a file
// error (1) naming the drawing for what only its file shows; either way nothing is made.
TEST_F(HeadlessFormats, RefusedPicturesMakeNothing)
{
    const fs::path good = writePng(folder / "good16.png", 16, 16);
    const fs::path wrongSize = writePng(folder / "thirty.png", 30, 30);
    const fs::path notPng = folder / "notes.png";
    writeFile(notPng, std::vector<std::uint8_t>{'n', 'o', 't', 'e', 's'});
    const fs::path damaged = folder / "damaged.png";
    writeFile(damaged, withDamagedImageData(makePng({}, 32, 32)));
    const fs::path gif = writePng(folder / "drawn.gif", 16, 16);
    const std::string pictureOf16 = "16=" + good.string();
    const struct {
        Args args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--picture", "17=" + good.string()},
         2,
         "tamaño desconocido en --picture: «17» (16, 20, 22, 24, 32, 40, 48, 64, 96, 128, 256, 512 o 1024)"},
        {{"--picture", "016=" + good.string()}, 2, "tamaño desconocido en --picture: «016»"},
        {{"--picture", good.string()}, 2, "--picture espera TAMAÑO=ARCHIVO"},
        {{"--picture", "16="}, 2, "falta el archivo de --picture 16"},
        {{"--picture", "dos=" + good.string()}, 2, "tamaño desconocido en --picture: «dos»"},
        {{"--picture", "20=" + good.string()}, 2, "ningún formato elegido (icns) tiene el tamaño 20 de --picture"},
        {{"-f", "ico", "--picture", "1024=" + good.string()},
         2,
         "ningún formato elegido (ico) tiene el tamaño 1024 de --picture"},
        {{"--picture", pictureOf16, "--picture=" + pictureOf16}, 2, "--picture 16 se ha dado dos veces"},
        {{"--picture", "16=" + (folder / "missing.png").string()},
         1,
         (folder / "missing.png").string() + ": El archivo no existe."},
        {{"--picture", "16=" + notPng.string()},
         1,
         "El dibujo «notes.png» para el tamaño de 16×16 píxeles no es una imagen PNG válida."},
        {{"--picture", "32=" + damaged.string()},
         1,
         "El dibujo «damaged.png» para el tamaño de 32×32 píxeles no es una imagen PNG válida."},
        {{"--picture", "16=" + gif.string()},
         1,
         "El dibujo «drawn.gif» para el tamaño de 16×16 píxeles no es una imagen PNG válida."},
        {{"--picture", "32=" + wrongSize.string()},
         1,
         "El dibujo «thirty.png» mide 30×30 píxeles.\n\nPara el tamaño de 32×32 píxeles debe medir exactamente "
         "32×32 píxeles."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Args args = {"-o", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(logo.string());
        const auto run = glyphmill(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(fs::is_empty(out)) << "something was made";
    }
}

}  // namespace
}  // namespace glyphmill::testing
