/*
 * Builds one icon with the project's own programs and checks that four readers agree on it:
 * ico::readIco, Pillow, identify and icotool. The drawn picture is written as a PNG, resized by
 * one program run for each side in ico::kIcoSides, and packed into App.ico. Each stage works on
 * files the stage before left in the temp folder, so the stages that make files stop the test on
 * failure while the readers' checks go on. The resized PNGs stay in place as the reference for the
 * final pixel comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ico/ico_file.hpp"
#include "platform/ico/icon_folder.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill {
namespace {

// Soft edges over transparency, rings and a gradient: every size has something to lose.
image::Picture drawing()
{
    constexpr std::uint32_t kSide = 1024;
    image::Picture p{kSide, kSide, std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4)};
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const double radius = std::hypot(x - 511.5, y - 511.5);
            // Four bytes a pixel, row after row: pixel (2, 1) starts at byte (1 * 1024 + 2) * 4 =
            // 4104.
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * kSide + x) * 4;
            q[0] = static_cast<std::uint8_t>(40 + x / 5);
            // The gradient ends at 60 + 1023 / 6 = 230, so it stays within a byte and is never
            // brighter than the rings.
            q[1] = static_cast<std::uint8_t>(std::sin(radius / 9.0) > 0.6 ? 230 : 60 + y / 6);
            q[2] = static_cast<std::uint8_t>((x + y) % 64 < 2 ? 255 : 150);
            // The disc is opaque up to radius 479.5 and clear from 480.5 on. At radius 480 the
            // clamp gives 0.5, and 127.5 rounds to an alpha of 128.
            q[3] = static_cast<std::uint8_t>(std::lround(std::clamp(480.5 - radius, 0.0, 1.0) * 255));
        }
    return p;
}

// The resize tool's ten sizes packed by the packer, then read by three readers we did not write.
TEST(IcoInterop, IconFromOurToolsReadsTheSameEverywhere)
{
    testing::TempFolder temp;
    const auto source = temp / "source.png";
    testing::writeFile(source, image::encodePng(drawing()));
    const auto sizes = temp / "sizes";
    std::filesystem::create_directory(sizes);
    for (const std::uint32_t side : ico::kIcoSides) {
        const auto text = std::to_string(side);
        const auto run = testing::runProgram(
            GLYPHMILL_SIPS, {"-z", text, text, source.string(), "--out", (sizes / ico::iconFileName(side)).string()});
        // A missing size would only surface later as a confusing packer or reader failure, so the
        // first failed resize ends the test.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    const auto icon = temp / "App.ico";
    auto run = testing::runProgram(GLYPHMILL_ICONUTIL, {"-c", "ico", sizes.string(), "-o", icon.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Ascending, as our own reader sees the directory.
    const auto entries = ico::readIco(testing::readFile(icon), icon);
    // The loop below indexes both lists with one counter, so unequal lengths have to stop the test
    // here.
    ASSERT_EQ(entries.size(), ico::kIcoSides.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].picture.width, ico::kIcoSides[i]);

    run = testing::runProgram(GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_CHECK_ICO, icon.string(), sizes.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The count rules out extra entries, which the search for expected lines would not notice.
    EXPECT_EQ(testing::lineCount(run.output), ico::kIcoSides.size()) << run.output;
    // A side of 48 needs the line "48 32 bmp" and one of 256 the line "256 32 png": smaller
    // entries are stored as bitmaps, the largest as PNG.
    for (const std::uint32_t side : ico::kIcoSides)
        EXPECT_NE(run.output.find(std::to_string(side) + " 32 " + (side < 256 ? "bmp" : "png") + "\n"),
                  std::string::npos)
            << side << " in Pillow's list:\n"
            << run.output;

    run = testing::runProgram(GLYPHMILL_IDENTIFY, {icon.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(testing::lineCount(run.output), ico::kIcoSides.size()) << run.output;
    for (const std::uint32_t side : ico::kIcoSides) {
        const auto text = std::to_string(side);
        // The space after the size keeps "16x16" from being found inside something like "16x160".
        EXPECT_NE(run.output.find(std::string(side < 256 ? "ICO " : "PNG ") + text + "x" + text + " "),
                  std::string::npos)
            << run.output;
    }

    run = testing::runProgram(GLYPHMILL_ICOTOOL, {"-l", icon.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // A complaint on the error stream counts as a failure even when icotool exits with 0.
    EXPECT_EQ(run.errors, "");
    for (std::size_t i = 0; i < ico::kIcoSides.size(); ++i) {
        const auto text = std::to_string(ico::kIcoSides[i]);
        // icotool counts entries from 1, hence i + 1. The line break at the end keeps a palette
        // size of 0 from matching a longer text.
        EXPECT_NE(run.output.find("--icon --index=" + std::to_string(i + 1) + " --width=" + text +
                                  " --height=" + text + " --bit-depth=32 --palette-size=0\n"),
                  std::string::npos)
            << run.output;
    }

    // icotool writes each entry out as PNG; it clears the colours under fully transparent pixels.
    const auto extracted = temp / "extracted";
    std::filesystem::create_directory(extracted);
    run = testing::runProgram(GLYPHMILL_ICOTOOL, {"-x", "-o", extracted.string(), icon.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    for (std::size_t i = 0; i < ico::kIcoSides.size(); ++i) {
        const auto text = std::to_string(ico::kIcoSides[i]);
        // For a side of 16 in first place the name is App_1_16x16x32.png: icon name, index from 1,
        // size, bit depth.
        const auto file = extracted / ("App_" + std::to_string(i + 1) + "_" + text + "x" + text + "x32.png");
        image::Picture theirs = image::decodePng(file);
        image::Picture ours = image::decodePng(sizes / ico::iconFileName(ico::kIcoSides[i]));
        // Colours are cleared on both sides wherever alpha is 0, since icotool has already lost
        // them there. Pixels with any alpha at all must still match exactly.
        for (image::Picture* picture : {&theirs, &ours})
            for (std::size_t p = 0; p < picture->rgba.size(); p += 4)
                if (picture->rgba[p + 3] == 0)
                    std::fill_n(picture->rgba.begin() + static_cast<std::ptrdiff_t>(p), 3, 0);
        EXPECT_EQ(theirs, ours) << file;
    }
}

}  // namespace
}  // namespace glyphmill
