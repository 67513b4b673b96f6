/*
 * Runs the sips program as a child process and checks its exit status, its messages and the PNG it
 * writes. The expected pictures come from the library in this process: sources are made by
 * testing::makePng or image::encodePng, and the tool's output is compared with image::decodePng
 * and image::resizeByArea. Two paths through the tool are told apart throughout: a copy at the
 * source's own size, which can keep the compressed data, and a resize, which writes it afresh.
 * Other tests cover refused input, the metadata and colour chunks that are carried, memory limits,
 * and a source shared by a running generation.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <zlib.h>

#include "platform/files/file_error_line.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"
#include "platform/image/shared_picture.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/sanitizers.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// A fresh process for each call, so nothing carries over from one run to the next except the files
// in the test's folder.
testing::ProgramResult sips(const Args& args)
{
    return testing::runProgram(GLYPHMILL_SIPS, args);
}

class SipsUsage : public ::testing::TestWithParam<Args> {};

TEST_P(SipsUsage, GetsTheUsageLineAndWritesNothing)
{
    testing::TempFolder folder;
    // A sound source is in place, so a refusal can come only from the arguments.
    testing::writeFile(folder / "in.png", testing::makePng({6, 8, false, false}, 8, 8));
    Args args = GetParam();
    // The parameters are built before the temporary folder exists, so they carry the words SRC and
    // DST, which are replaced here by real paths. All other arguments pass through as written.
    for (auto& a : args) {
        if (a == "SRC")
            a = (folder / "in.png").string();
        if (a == "DST")
            a = (folder / "out.png").string();
    }
    const auto run = sips(args);
    EXPECT_EQ(run.exitCode, 2);
    // Position 0 makes rfind a prefix test, and the line count below rules out further lines.
    EXPECT_EQ(run.errors.rfind("usage: sips -z <height> <width> <source> --out <destination>", 0), 0u) << run.errors;
    EXPECT_EQ(testing::lineCount(run.errors), 1u);
    EXPECT_EQ(testing::listFolder(folder.path()), Args{"in.png"});
}

// Sizes run from 1 to 4096, so 0 and 4097 are the nearest values outside. "1e3" and " 16" are
// there because the usual C conversions accept a leading number or skip leading space; here the
// whole word must be digits. The rest are missing, extra or empty arguments and options that
// differ slightly, such as -Z and -o.
INSTANTIATE_TEST_SUITE_P(
    Sips, SipsUsage,
    ::testing::Values(Args{}, Args{"-z", "16"}, Args{"-z", "16", "16", "SRC", "--out"},
                      Args{"-z", "16", "16", "SRC", "--out", "DST", "extra"},
                      Args{"-z", "0", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "4097", "SRC", "--out", "DST"},
                      Args{"-z", "-4", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "1e3", "SRC", "--out", "DST"},
                      Args{"-z", "16", "", "SRC", "--out", "DST"}, Args{"-z", " 16", "16", "SRC", "--out", "DST"},
                      Args{"-Z", "16", "16", "SRC", "--out", "DST"}, Args{"-z", "16", "16", "SRC", "-o", "DST"},
                      Args{"-z", "16", "16", "", "--out", "DST"}, Args{"-z", "16", "16", "SRC", "--out", ""}));

TEST(Sips, AcceptsTheWholeSizeRange)
{
    testing::TempFolder folder;
    testing::writeFile(folder / "in.png", testing::makePng({6, 8, false, false}, 3, 2));
    // Each pair is height, then width, the order -z takes them in. 4096 x 1 covers the upper end
    // without a large picture and would show the two swapped.
    for (const auto& [h, w] : std::vector<std::pair<std::string, std::string>>{{"1", "1"}, {"4096", "1"}}) {
        const auto run = sips({"-z", h, w, (folder / "in.png").string(), "--out", (folder / "out.png").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto header = image::readPngHeader(folder / "out.png");
        EXPECT_EQ(std::to_string(header.width), w);
        EXPECT_EQ(std::to_string(header.height), h);
    }
}

// One refused run. An empty source means that in.png is not written at all, which is how the
// missing file is made; the paths are joined to the test's temporary folder.
struct Failure {
    const char* name;
    Bytes source;             // written as in.png unless empty
    const char* sourceName;   // what the command names as source
    const char* destination;  // relative to the folder
    const char* named;        // the file the message must name
    const char* reason;
    // A file that cannot be written exits with its own status and a second line for the program
    // running the tool, naming the same file.
    bool fileError = false;
};

void PrintTo(const Failure& c, std::ostream* out)
{
    *out << c.name;
}

class SipsFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(SipsFailure, ExitsWithOneLineAndLeavesTheDestinationAlone)
{
    const Failure& f = GetParam();
    testing::TempFolder folder;
    if (!f.source.empty())
        testing::writeFile(folder / "in.png", f.source);
    const Bytes old = {'o', 'l', 'd'};
    // In the missing-folder case the destination is elsewhere, and this file is a bystander that
    // must survive as well.
    testing::writeFile(folder / "out.png", old);
    const auto before = testing::listFolder(folder.path());

    const auto run =
        sips({"-z", "4", "4", (folder / f.sourceName).string(), "--out", (folder / f.destination).string()});
    EXPECT_EQ(run.exitCode, f.fileError ? files::kFileErrorStatus : 1);
    EXPECT_EQ(testing::lineCount(run.errors), f.fileError ? 2u : 1u) << run.errors;
    EXPECT_NE(run.errors.find((folder / f.named).string()), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(f.reason), std::string::npos) << run.errors;
    // The second line is meant for a program, so it is read back with the parser a caller would
    // use. ENOENT fits the one case that sets fileError, where the destination's folder does not
    // exist.
    if (f.fileError) {
        const auto told = files::parseFileErrorLine(run.errors);
        ASSERT_TRUE(told.has_value()) << run.errors;
        EXPECT_EQ(told->path(), folder / f.named);
        EXPECT_EQ(told->code().value(), ENOENT);
    }
    EXPECT_EQ(testing::listFolder(folder.path()), before);  // no temporary file left either
    EXPECT_EQ(testing::readFile(folder / "out.png"), old);
}

// Cuts 40 bytes off the end. The closing IEND chunk takes 12 of them, so another 28 are missing
// from what stands before it, while the signature and header stay intact.
Bytes truncatedPng()
{
    Bytes png = testing::makePng({2, 8, false, false}, 30, 30);
    png.resize(png.size() - 40);
    return png;
}

// The nine bytes of NotPng are more than the eight of a PNG signature, so that file is refused for
// its content and not for being too short.
INSTANTIATE_TEST_SUITE_P(
    Sips, SipsFailure,
    ::testing::Values(
        Failure{"MissingSource", {}, "nothing.png", "out.png", "nothing.png", "cannot be read"},
        Failure{"NotPng", {'J', 'F', 'I', 'F', 0, 0, 0, 0, 0}, "in.png", "out.png", "in.png", "is not a PNG file"},
        Failure{"TruncatedSource", truncatedPng(), "in.png", "out.png", "in.png", "truncated or damaged"},
        Failure{"MissingFolder", testing::makePng({6, 8, false, false}, 8, 8), "in.png", "no/out.png", "no/out.png",
                "cannot be written", true}),
    [](const auto& info) { return std::string(info.param.name); });

class SipsEveryLayout : public ::testing::TestWithParam<testing::PngLayout> {};

// Whatever the source's layout, the result is 8-bit RGBA holding the library's resize.
TEST_P(SipsEveryLayout, WritesRgbaOfTheAskedSize)
{
    testing::TempFolder folder;
    // 13 x 11 down to 7 x 5 divides evenly in neither direction, so output pixels cover parts of
    // source pixels, and the unequal sides would show width and height swapped.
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
    // The tool must match the library pixel for pixel. Files are not compared, as the compressed
    // bytes are not what is tested here.
    EXPECT_EQ(image::decodePng(out), image::resizeByArea(image::decodePng(source), 7, 5));
}

INSTANTIATE_TEST_SUITE_P(Sips, SipsEveryLayout, ::testing::ValuesIn(testing::allPngLayouts()),
                         [](const auto& info) { return info.param.name(); });

// At its own size a source keeps its pixels: tidy 8-bit RGBA data as it is, any other layout
// converted to 8-bit RGBA.
TEST(Sips, OwnSizeKeepsTidyRgbaDataAndConvertsOtherLayouts)
{
    testing::TempFolder folder;
    // Decoding the fixture and encoding it again gives the data in the form the library's own
    // writer makes, which is what tidy means in these tests.
    const Bytes tidy = image::encodePng(image::decodePng(testing::makePng({6, 8, false, false}, 9, 6)));
    const Bytes interlaced = testing::makePng({6, 8, true, false}, 9, 6);
    const Bytes grey16 = testing::makePng({0, 16, false, true}, 9, 6);
    // The loop goes over pointers because a list of Bytes would hold copies, and the address
    // comparison below would then never be true.
    for (const Bytes* sourcePointer : {&tidy, &interlaced, &grey16}) {
        const Bytes& source = *sourcePointer;
        testing::writeFile(folder / "in.png", source);
        const auto run = sips({"-z", "6", "9", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Bytes out = testing::readFile(folder / "out.png");
        EXPECT_EQ(image::readPngHeader(out).colorType, 6);
        EXPECT_EQ(image::readPngHeader(out).bitDepth, 8);
        EXPECT_FALSE(image::readPngHeader(out).interlaced);
        // decodePng brings both files to the same form, so the 16-bit grey source can be compared
        // with its 8-bit RGBA copy.
        EXPECT_EQ(image::decodePng(out), image::decodePng(source));
        // Only this source can come out byte for byte; the other two have to be written in a new
        // layout.
        if (&source == &tidy) {
            EXPECT_EQ(out, tidy);
        }
    }
    // in.png still holds the last source of the loop, which shows that the tool left its input
    // alone.
    EXPECT_EQ(testing::readFile(folder / "in.png"), grey16);
}

// Tidy data that came in many IDAT chunks leaves in one, the stream itself unchanged, so the
// packer finds it in one piece.
TEST(Sips, OwnSizeJoinsTheImageDataIntoOneChunk)
{
    const Bytes tidy = image::encodePng(image::decodePng(testing::makePng({6, 8, false, false}, 9, 6)));
    std::vector<testing::RawChunk> split;
    Bytes stream;
    for (const testing::RawChunk& chunk : testing::splitPngChunks(tidy)) {
        if (chunk.type != "IDAT") {
            split.push_back(chunk);
            continue;
        }
        // The unsplit stream is collected for the comparison with the single chunk that comes out.
        stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        // Cuts the data into pieces of 7 bytes, the last one shorter where the length is no
        // multiple: 20 bytes would give 7, 7 and 6. std::min keeps the last piece inside the
        // chunk.
        for (std::size_t at = 0; at < chunk.data.size(); at += 7)
            split.push_back(
                {"IDAT", Bytes(chunk.data.begin() + static_cast<long>(at),
                               chunk.data.begin() + static_cast<long>(std::min(at + 7, chunk.data.size())))});
    }
    testing::TempFolder folder;
    testing::writeFile(folder / "in.png", testing::joinPngChunks(split));
    const auto run = sips({"-z", "6", "9", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto chunks = testing::splitPngChunks(testing::readFile(folder / "out.png"));
    // IHDR, IDAT and IEND: with one image data chunk and no metadata nothing else may remain, and
    // the index 1 below relies on it.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[1].data, stream);
    EXPECT_EQ(testing::readFile(folder / "out.png"), tidy);
}

// One kind of damage at one size. size is the width only; the height stays 6, so "9" asks for the
// source's own size and "3" for a resize.
struct Damaged {
    const char* name;
    const char* size;  // asked of sips, for a 9 x 6 source
    bool checksumsMatch;
};

void PrintTo(const Damaged& c, std::ostream* out)
{
    *out << c.name;
}

class SipsDamagedSource : public ::testing::TestWithParam<Damaged> {};

// Damaged image data is refused at every size, even where every checksum agrees with it.
TEST_P(SipsDamagedSource, IsRefusedAndNothingIsWritten)
{
    testing::TempFolder folder;
    Bytes damaged = image::encodePng(image::decodePng(testing::makePng({6, 8, false, false}, 9, 6)));
    // With matching checksums only inflating the data can reveal the damage. In the other case one
    // bit is flipped: the last 12 bytes are IEND and the 4 before them the IDAT checksum, so the
    // byte 20 from the end still lies in the IDAT data and no longer agrees with that checksum.
    if (GetParam().checksumsMatch)
        damaged = testing::withDamagedImageData(damaged);
    else
        damaged[damaged.size() - 20] ^= 0x40;  // inside the image data
    testing::writeFile(folder / "in.png", damaged);
    const auto run =
        sips({"-z", "6", GetParam().size, (folder / "in.png").string(), "--out", (folder / "out.png").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    EXPECT_NE(run.errors.find("truncated or damaged"), std::string::npos) << run.errors;
    EXPECT_EQ(testing::listFolder(folder.path()), Args{"in.png"});
}

// The own-size cases matter most, as a copy that passed the compressed data on without decoding it
// would succeed there.
INSTANTIATE_TEST_SUITE_P(Sips, SipsDamagedSource,
                         ::testing::Values(Damaged{"OwnSizeChecksumBroken", "9", false},
                                           Damaged{"OwnSizeChecksumsMatch", "9", true},
                                           Damaged{"ResizedChecksumsMatch", "3", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists the chunk types in file order, with a run of IDAT chunks counted once, so the result does
// not depend on how the writer splits the image data. Other types are listed as often as they
// occur.
std::vector<std::string> chunkTypes(const Bytes& png)
{
    std::vector<std::string> types;
    for (const auto& chunk : testing::splitPngChunks(png))
        if (types.empty() || types.back() != chunk.type || chunk.type != "IDAT")
            types.push_back(chunk.type);
    return types;
}

// Metadata before and after the image data, and bytes after IEND, stay out of an own-size copy,
// whether its data is kept as it is (our writer's tidy stream) or written afresh (libpng's
// small-window stream).
TEST(Sips, OwnSizeCopyCarriesOnlyThePixelsAndTheirColours)
{
    const image::PngChunk gamma{{'g', 'A', 'M', 'A'}, {0, 0, 0xb1, 0x8f}};
    const Bytes libpngWritten = testing::makePng({6, 8, false, false}, 9, 6);
    // This source carries a gamma chunk and the other none, so the test also shows that a colour
    // chunk stays while the metadata around it goes.
    const Bytes tidy = image::encodePng(image::decodePng(libpngWritten), std::vector{gamma});
    for (const Bytes* plainPointer : {&tidy, &libpngWritten}) {
        const Bytes& plain = *plainPointer;
        auto chunks = testing::splitPngChunks(plain);
        // Inserted after the first chunk, because IHDR has to stay at the front of a PNG.
        chunks.insert(chunks.begin() + 1,
                      {{"tEXt", {'A', 'u', 't', 'h', 'o', 'r', 0, 'a', 'n', 'a', '@', 'e', 'x', '.', 'e', 's'}},
                       {"eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}},
                       {"tIME", {7, 234, 12, 18, 20, 0, 0}},
                       {"prVt", {1, 2, 3}}});
        // Inserted before the last chunk, which puts these two between the image data and IEND.
        chunks.insert(chunks.end() - 1, {{"iTXt", {'X', 0, 0, 0, 0, 0, 'y'}}, {"zzZz", {9}}});
        Bytes source = testing::joinPngChunks(chunks);
        // Both the tEXt text and this tail contain an @, the byte the output is searched for
        // below.
        source.insert(source.end(), {'t', 'a', 'i', 'l', '@'});

        testing::TempFolder folder;
        testing::writeFile(folder / "in.png", source);
        const auto run = sips({"-z", "6", "9", (folder / "in.png").string(), "--out", (folder / "out.png").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Bytes out = testing::readFile(folder / "out.png");
        const std::vector<std::string> expected = &plain == &tidy
                                                      ? std::vector<std::string>{"IHDR", "gAMA", "IDAT", "IEND"}
                                                      : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(chunkTypes(out), expected);
        // The search covers the whole file, compressed pixels included, so the fixture's picture
        // has to compress to a stream without this byte.
        EXPECT_EQ(std::find(out.begin(), out.end(), '@'), out.end());
        // IEND is 12 bytes long: four of length, four of type and four of checksum. Its type
        // therefore lies between 8 and 4 bytes from the end, and nothing follows the chunk.
        EXPECT_EQ(std::string(out.end() - 8, out.end() - 4), "IEND");
        EXPECT_EQ(image::decodePng(out), image::decodePng(plain));
    }
}

// A minimal RGB (or other) profile: the 128-byte header and an empty tag table.
Bytes iccProfile(const char* colourSpace, std::size_t size = 132)
{
    // Filling with zeros gives an empty tag table, as the four bytes after the header are its
    // count. Any size above 132 just adds zeros behind it. size must be at least 40 for the fields
    // written below.
    Bytes profile(size, 0);
    // Copies exactly four characters, so shorter names must be padded with spaces, as in "RGB ".
    const auto put = [&profile](std::size_t at, const char* text) {
        std::copy(text, text + 4, profile.begin() + static_cast<long>(at));
    };
    // Writes the profile's length into the first four bytes, highest byte first: 132 becomes 0, 0,
    // 0, 132, and 1048580 becomes 0, 16, 0, 4.
    for (int i = 0; i < 4; ++i)
        profile[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    profile[8] = 2;
    put(12, "mntr");
    put(16, colourSpace);
    put(20, "XYZ ");
    put(36, "acsp");
    return profile;
}

// Compresses into a buffer of the largest size zlib could need. compress then sets length to the
// size really used, and the buffer is cut down to it.
Bytes zlibOf(const Bytes& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    compress(out.data(), &length, data.data(), static_cast<uLong>(data.size()));
    out.resize(length);
    return out;
}

// Builds an iCCP chunk: the four letters of a profile name, its closing zero, a zero for the
// compression method and then the compressed data from offset 6. The two zeros come from the
// buffer's initial fill.
image::PngChunk iccp(const Bytes& compressed)
{
    Bytes data(6 + compressed.size(), 0);
    std::copy_n("prof", 4, data.begin());
    std::copy(compressed.begin(), compressed.end(), data.begin() + 6);
    return {{'i', 'C', 'C', 'P'}, data};
}

// One embedded profile and whether it should reach the output. The chunk itself is stored, so the
// output can be compared with exactly what went in.
struct Profile {
    const char* name;
    image::PngChunk chunk;
    bool kept;
};

void PrintTo(const Profile& c, std::ostream* out)
{
    *out << c.name;
}

class SipsProfile : public ::testing::TestWithParam<Profile> {};

// An embedded profile reaches the outputs, resized or not, only when readers can use it.
TEST_P(SipsProfile, IsCarriedOnlyWhenUsable)
{
    testing::TempFolder folder;
    // 64 bytes are 4 x 4 pixels of four channels, all of the same value; the picture's content
    // plays no part in this test.
    const image::Picture picture{4, 4, Bytes(64, 200)};
    testing::writeFile(folder / "in.png", image::encodePng(picture, std::vector{GetParam().chunk}));
    // 4 is the source's own size and 2 a resize, so the profile is checked on both paths.
    for (const char* side : {"4", "2"}) {
        SCOPED_TRACE(side);
        ASSERT_EQ(
            sips({"-z", side, side, (folder / "in.png").string(), "--out", (folder / "out.png").string()}).exitCode,
            0);
        const auto kept = image::validColourChunks(testing::readFile(folder / "out.png"));
        EXPECT_EQ(kept, GetParam().kept ? std::vector{GetParam().chunk} : std::vector<image::PngChunk>{});
        // Four chunks are IHDR, iCCP, IDAT and IEND. The count is needed because validColourChunks
        // may leave out an unusable profile that is nevertheless still in the file.
        EXPECT_EQ(chunkTypes(testing::readFile(folder / "out.png")).size(), GetParam().kept ? 4u : 3u);
    }
}

// Each refused profile is wrong in one way. The large one is an RGB profile with a correct length
// field, but at 1048580 bytes it is four bytes over one mebibyte; the grey one is well formed but
// does not fit RGB pixels.
INSTANTIATE_TEST_SUITE_P(
    Sips, SipsProfile,
    ::testing::Values(Profile{"Rgb", iccp(zlibOf(iccProfile("RGB "))), true},
                      Profile{"InflatesPastOneMebibyte", iccp(zlibOf(iccProfile("RGB ", (1 << 20) + 4))), false},
                      Profile{"DoesNotInflate", iccp({0x78, 0x9c, 0xff, 0xff, 0xff, 0xff}), false},
                      Profile{"Grey", iccp(zlibOf(iccProfile("GRAY"))), false},
                      Profile{"LengthFieldDisagrees", iccp(zlibOf([] {
                                  // The length field was written for 132 bytes, and the added byte
                                  // makes 133.
                                  Bytes p = iccProfile("RGB ");
                                  p.push_back(0);
                                  return p;
                              }())),
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

// A sparse tail of 2 GiB after IEND, and a 130 KB file claiming 32768 x 32768 pixels: under an
// address-space limit of 512 MiB the first is copied without its tail and the second refused
// by its header, in one line that says why.
TEST(Sips, ReadsOnlyWhatThePictureNeeds)
{
    if (testing::kAddressSanitizer)
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    testing::TempFolder folder;
    const Bytes picture = image::encodePng(image::decodePng(testing::makePng({6, 8, false, false}, 64, 64)));
    testing::writeFile(folder / "tail.png", picture);
    // Growing the file leaves a hole that takes no disk space. 2 GiB is four times the address
    // space allowed below, so reading or mapping the file whole would fail.
    std::filesystem::resize_file(folder / "tail.png", picture.size() + (std::uintmax_t{2} << 30));

    const std::uint32_t side = 32768;
    // A row is one filter byte and 32768 one-bit pixels, 4097 bytes in all, so the rows come to
    // 134,250,496 bytes of zeros, which compress very well. Decoded to RGBA the picture would take
    // 4 GiB.
    Bytes rows(std::size_t{side / 8 + 1} * side, 0);
    // The width and height in IHDR are written out by hand, 0x8000 being 32768, so they have to
    // change together with side.
    testing::writeFile(
        folder / "huge.png",
        testing::joinPngChunks(
            {{"IHDR", {0, 0, 0x80, 0, 0, 0, 0x80, 0, 1, 0, 0, 0, 0}}, {"IDAT", zlibOf(rows)}, {"IEND", {}}}));
    rows = {};
    // Guards the test's premise: the file itself is small, so the refusal must rest on the size it
    // claims.
    ASSERT_LT(std::filesystem::file_size(folder / "huge.png"), 200'000u);

    // Runs the tool under prlimit with 536870912 bytes, or 512 MiB, of address space. The one size
    // serves as both height and width.
    const auto limited = [&](const char* source, const char* size) {
        return testing::runProgram("/usr/bin/prlimit",
                                   {"--as=536870912", GLYPHMILL_SIPS, "-z", size, size, (folder / source).string(),
                                    "--out", (folder / "out.png").string()});
    };
    auto run = limited("tail.png", "64");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Equal to the picture from before the file was grown, so the copy holds no trace of the tail.
    EXPECT_EQ(testing::readFile(folder / "out.png"), picture);

    run = limited("huge.png", "16");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    EXPECT_NE(run.errors.find((folder / "huge.png").string() + " is too large"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("32768x32768"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("16384"), std::string::npos) << run.errors;
}

TEST(Sips, CarriesColourChunks)
{
    testing::TempFolder folder;
    image::PngChunk srgb{{'s', 'R', 'G', 'B'}, {0}};
    image::PngChunk gamma{{'g', 'A', 'M', 'A'}, {0, 0, 0xb1, 0x8f}};
    // The comparison at the end covers the order as well as the contents, and 4 x 4 down to 2 x 2
    // makes this the resize path.
    const std::vector<image::PngChunk> chunks = {gamma, srgb};
    const image::Picture picture{4, 4, Bytes(64, 200)};
    testing::writeFile(folder / "in.png", image::encodePng(picture, chunks));
    ASSERT_EQ(sips({"-z", "2", "2", (folder / "in.png").string(), "--out", (folder / "out.png").string()}).exitCode,
              0);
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

// How a generation hands a tool its shared source.
testing::Handed sharedPictureHanded(int fd)
{
    // The first member is the descriptor in this process, the second the number it gets in the
    // child, and the environment entry tells the child that number.
    return {fd,
            image::kSharedPictureDescriptor,
            {std::string(image::kSharedPictureVariable) + "=" + std::to_string(image::kSharedPictureDescriptor)}};
}

// A resize handed the source of a generation makes the very bytes it makes alone: from the room
// decoded before it looks or while it waits, from the file where the room is given up, and from
// the file too where the room holds another picture than the one it reads. So does a copy at the
// source's own size, which takes the room's decode as its proof once it has ended.
TEST(Sips, HandedASourceMakesWhatItMakesAlone)
{
    // The states a room can be in when the tool looks at it or while it waits. The last one is
    // fully decoded but holds a different picture.
    enum class Room { decodedFirst, decodedWhileItWaits, givenUp, ofAnotherPicture };
    testing::TempFolder folder;
    const Bytes source = testing::makePng({6, 8}, 1024, 1024);
    // The same width and height as the source but another colour type, so the tool cannot tell the
    // two apart by size and has to compare more than that.
    const Bytes other = testing::makePng({2, 8}, 1024, 1024);
    testing::writeFile(folder / "in.png", source);
    // 512 and 16 are resizes; 1024 is the source's own size, where the room serves as proof that
    // the data decodes.
    for (const char* side : {"512", "16", "1024"}) {
        const auto alone =
            sips({"-z", side, side, (folder / "in.png").string(), "--out", (folder / "alone.png").string()});
        ASSERT_EQ(alone.exitCode, 0) << alone.errors;
        const Bytes expected = testing::readFile(folder / "alone.png");
        for (const Room room :
             {Room::decodedFirst, Room::decodedWhileItWaits, Room::givenUp, Room::ofAnotherPicture}) {
            // The number is the position in the enum, so "1024 case 2" is the own-size copy with
            // the room given up.
            const std::string name = std::string(side) + " case " + std::to_string(static_cast<int>(room));
            const Bytes& held = room == Room::ofAnotherPicture ? other : source;
            std::optional<image::SharedPictureWriter> writer = image::SharedPictureWriter::create(held);
            ASSERT_TRUE(writer) << name;
            // The foreign picture is decoded too, so a tool that took it by mistake would produce
            // a wrong file instead of falling back for want of pixels.
            if (room == Room::decodedFirst || room == Room::ofAnotherPicture) {
                ASSERT_TRUE(writer->decode()) << name;
            }
            // A descriptor of its own for the child, so that giving the room up closes only the writer's.
            const int handed = ::dup(writer->descriptor());
            ASSERT_GE(handed, 0) << name;
            // runProgram blocks until the tool has ended, so the room has to be decoded or given
            // up from another thread. The 50 ms let the tool start and wait first; in the other
            // two cases the thread changes nothing.
            std::thread meanwhile([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (room == Room::decodedWhileItWaits) {
                    EXPECT_TRUE(writer->decode()) << name;
                }
                if (room == Room::givenUp)
                    writer.reset();
            });
            const auto run = testing::runProgram(
                GLYPHMILL_SIPS,
                {"-z", side, side, (folder / "in.png").string(), "--out", (folder / "handed.png").string()},
                sharedPictureHanded(handed));
            // The join comes before the ASSERT below, which may return: the thread uses writer and
            // name by reference, and destroying it unjoined would end the process.
            meanwhile.join();
            ::close(handed);
            ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errors;
            // Bytes are compared, not pixels, so the compressed stream too must be the same
            // whichever way the source was obtained.
            EXPECT_EQ(testing::readFile(folder / "handed.png"), expected) << name;
        }
    }
}

}  // namespace
}  // namespace glyphmill
