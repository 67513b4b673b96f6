#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/image/png_chunks.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

testing::ProgramResult sips(const Args& args) { return testing::runProgram(GLYPHMILL_SIPS, args); }


class SipsUsage : public ::testing::TestWithParam<Args> {};

TEST_P(SipsUsage, GetsTheUsageLineAndWritesNothing)
{
    testing::TempFolder folder;
    testing::writeFile(folder / "in.png", testing::makePng({6, 8, false, false}, 8, 8));
    Args args = GetParam();
    for (auto& a : args) {
        if (a == "SRC")
            a = (folder / "in.png").string();
        if (a == "DST")
            a = (folder / "out.png").string();
    }
    const auto run = sips(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors.rfind("usage: sips -z <height> <width> <source> --out <destination>", 0), 0u) << run.errors;
    EXPECT_EQ(testing::lineCount(run.errors), 1u);
    EXPECT_EQ(testing::listFolder(folder.path()), Args{"in.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Sips, SipsUsage,
    ::testing::Values(Args{}, Args{"-z", "16"}, Args{"-z", "16", "16", "SRC", "--out"},
                      Args{"-z", "16", "16", "SRC", "--out", "DST", "extra"},
                      Args{"-z", "0", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "16385", "SRC", "--out", "DST"},
                      Args{"-z", "-4", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "1e3", "SRC", "--out", "DST"},
                      Args{"-z", "16", "", "SRC", "--out", "DST"}, Args{"-z", " 16", "16", "SRC", "--out", "DST"},
                      Args{"-Z", "16", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "16", "SRC", "-o", "DST"},
                      Args{"-z", "16", "16", "", "--out", "DST"}, Args{"-z", "16", "16", "SRC", "--out", ""}));

TEST(Sips, AcceptsTheWholeSizeRange)
{
    testing::TempFolder folder;
    testing::writeFile(folder / "in.png", testing::makePng({6, 8, false, false}, 3, 2));
    for (const auto& [h, w] : std::vector<std::pair<std::string, std::string>>{{"1", "1"}, {"16384", "1"}}) {
        const auto run = sips({"-z", h, w, (folder / "in.png").string(), "--out", (folder / "out.png").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto header = image::readPngHeader(folder / "out.png");
        EXPECT_EQ(std::to_string(header.width), w);
        EXPECT_EQ(std::to_string(header.height), h);
    }
}

struct Failure {
    const char* name;
    Bytes source;             // written as in.png unless empty
    const char* sourceName;   // what the command names as source
    const char* destination;  // relative to the folder
    const char* named;        // the file the message must name
    const char* reason;
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

class SipsFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(SipsFailure, ExitsWithOneLineAndLeavesTheDestinationAlone)
{
    const Failure& f = GetParam();
    testing::TempFolder folder;
    if (!f.source.empty())
        testing::writeFile(folder / "in.png", f.source);
    const Bytes old = {'o', 'l', 'd'};
    testing::writeFile(folder / "out.png", old);
    const auto before = testing::listFolder(folder.path());

    const auto run = sips({"-z", "4", "4", (folder / f.sourceName).string(), "--out", (folder / f.destination).string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    EXPECT_NE(run.errors.find((folder / f.named).string()), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(f.reason), std::string::npos) << run.errors;
    EXPECT_EQ(testing::listFolder(folder.path()), before);  // no temporary file left either
    EXPECT_EQ(testing::readFile(folder / "out.png"), old);
}

Bytes truncatedPng()
{
    Bytes png = testing::makePng({2, 8, false, false}, 30, 30);
    png.resize(png.size() - 40);
    return png;
}

INSTANTIATE_TEST_SUITE_P(
    Sips, SipsFailure,
    ::testing::Values(Failure{"MissingSource", {}, "nothing.png", "out.png", "nothing.png", "cannot be read"},
                      Failure{"NotPng", {'J', 'F', 'I', 'F', 0, 0, 0, 0, 0}, "in.png", "out.png", "in.png", "is not a PNG file"},
                      Failure{"TruncatedSource", truncatedPng(), "in.png", "out.png", "in.png", "truncated or damaged"},
                      Failure{"MissingFolder", testing::makePng({6, 8, false, false}, 8, 8), "in.png", "no/out.png",
                              "no/out.png", "cannot be written"}),
    [](const auto& info) { return std::string(info.param.name); });

class SipsEveryLayout : public ::testing::TestWithParam<testing::PngLayout> {};

// Whatever the source's layout, the result is 8-bit RGBA holding the library's resize.
TEST_P(SipsEveryLayout, WritesRgbaOfTheAskedSize)
{
    testing::TempFolder folder;
    const Bytes source = testing::makePng(GetParam(), 13, 11);
    testing::writeFile(folder / "in.png", source);
    const auto run = sips({"-z", "5", "7", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.errors.empty());
    const Bytes out = testing::readFile(folder / "out.png");
    const auto header = image::readPngHeader(out);
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 5u);
    EXPECT_EQ(header.colorType, 6);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(image::decodePng(out), image::resizeByArea(image::decodePng(source), 7, 5));
}

INSTANTIATE_TEST_SUITE_P(Sips, SipsEveryLayout, ::testing::ValuesIn(testing::allPngLayouts()),
                         [](const auto& info) { return info.param.name(); });

// At its own size a source keeps its pixels: tidy 8-bit RGBA data as it is, any other layout
// converted to 8-bit RGBA.
TEST(Sips, OwnSizeKeepsTidyRgbaDataAndConvertsOtherLayouts)
{
    testing::TempFolder folder;
    const Bytes tidy = image::encodePng(image::decodePng(testing::makePng({6, 8, false, false}, 9, 6)));
    const Bytes interlaced = testing::makePng({6, 8, true, false}, 9, 6);
    const Bytes grey16 = testing::makePng({0, 16, false, true}, 9, 6);
    for (const Bytes& source : {tidy, interlaced, grey16}) {
        testing::writeFile(folder / "in.png", source);
        const auto run = sips({"-z", "6", "9", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Bytes out = testing::readFile(folder / "out.png");
        EXPECT_EQ(image::readPngHeader(out).colorType, 6);
        EXPECT_EQ(image::readPngHeader(out).bitDepth, 8);
        EXPECT_FALSE(image::readPngHeader(out).interlaced);
        EXPECT_EQ(image::decodePng(out), image::decodePng(source));
        if (&source == &tidy) {
            EXPECT_EQ(out, tidy);
        }
    }
    EXPECT_EQ(testing::readFile(folder / "in.png"), grey16);
}

TEST(Sips, OwnSizeStillRefusesADamagedSource)
{
    testing::TempFolder folder;
    Bytes damaged = testing::makePng({6, 8, false, false}, 9, 6);
    damaged[damaged.size() - 20] ^= 0x40;  // inside the image data
    testing::writeFile(folder / "in.png", damaged);
    const auto run = sips({"-z", "6", "9", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("truncated or damaged"), std::string::npos) << run.errors;
    EXPECT_EQ(testing::listFolder(folder.path()), Args{"in.png"});
}

TEST(Sips, CarriesColourChunks)
{
    testing::TempFolder folder;
    image::PngChunk srgb{{'s', 'R', 'G', 'B'}, {0}};
    image::PngChunk gamma{{'g', 'A', 'M', 'A'}, {0, 0, 0xb1, 0x8f}};
    const std::vector<image::PngChunk> chunks = {gamma, srgb};
    const image::Picture picture{4, 4, Bytes(64, 200)};
    testing::writeFile(folder / "in.png", image::encodePng(picture, chunks));
    ASSERT_EQ(sips({"-z", "2", "2", (folder / "in.png").string(), "--out", (folder / "out.png").string()}).exitCode, 0);
    EXPECT_EQ(image::validColourChunks(testing::readFile(folder / "out.png")), chunks);
}

TEST(Sips, FolderAsDestinationTakesTheSourceName)
{
    testing::TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    testing::writeFile(folder / "logo.png", testing::makePng({6, 8, false, false}, 8, 8));
    const auto run = sips({"-z", "4", "4", (folder / "logo.png").string(), "--out", (folder / "sub").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(image::readPngHeader(folder / "sub" / "logo.png").width, 4u);
}

}  // namespace
}  // namespace glyphmill
