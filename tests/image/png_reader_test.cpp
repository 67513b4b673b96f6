#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <random>
#include <string>

#include <zlib.h>

#include "platform/image/image_error.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"
#include "tests/image/decode_verdict.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/sanitizers.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::image {
namespace {

using testing::PngLayout;

class DecodeEveryLayout : public ::testing::TestWithParam<PngLayout> {};

// Pillow decodes the same file independently; both must agree on every pixel. The check that
// builds no pixels passes every layout too.
TEST_P(DecodeEveryLayout, MatchesPillow)
{
    const PngLayout layout = GetParam();
    testing::TempFolder folder;
    const auto png = folder / "in.png";
    testing::writeFile(png, testing::makePng(layout, 13, 11));

    const PngHeader header = readPngHeader(png);
    EXPECT_EQ(header.width, 13u);
    EXPECT_EQ(header.height, 11u);
    EXPECT_EQ(header.colorType, layout.colorType);
    EXPECT_EQ(header.bitDepth, layout.bitDepth);
    EXPECT_EQ(header.interlaced, layout.interlaced);

    const Picture picture = decodePng(png);
    EXPECT_NO_THROW(checkPngDecodes(testing::readFile(png)));
    ASSERT_EQ(picture.width, 13u);
    ASSERT_EQ(picture.height, 11u);

    const auto reference = folder / "reference.rgba";
    const auto run = testing::runProgram(
        GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_RGBA, png.string(), std::to_string(layout.bitDepth), reference.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto expected = testing::readFile(reference);
    ASSERT_EQ(expected.size(), picture.rgba.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(picture.rgba[i], expected[i])
            << "byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ")";

    // Something in every fixture with tRNS must be transparent, or the key went unused.
    if (layout.transparencyChunk) {
        bool anyTransparent = false;
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
            anyTransparent = anyTransparent || picture.rgba[i] != 255;
        EXPECT_TRUE(anyTransparent);
    }
}

INSTANTIATE_TEST_SUITE_P(PngReader, DecodeEveryLayout, ::testing::ValuesIn(testing::allPngLayouts()),
                         [](const auto& info) { return info.param.name(); });

struct Damage {
    const char* name;
    std::size_t keep;  // bytes kept from the start
    long flip;         // a byte to invert: from the start if positive, from the end if negative; 0 none
    ImageErrorCode code;
};

void PrintTo(const Damage& c, std::ostream* out)
{
    *out << c.name;
}

class DecodeDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(DecodeDamaged, IsRefusedWithItsCode)
{
    const Damage damage = GetParam();
    auto bytes = testing::makePng({6, 8, false, false}, 40, 40);
    bytes.resize(std::min(bytes.size(), damage.keep));
    if (damage.flip > 0)
        bytes[static_cast<std::size_t>(damage.flip)] ^= 0xff;
    if (damage.flip < 0)
        bytes[bytes.size() - static_cast<std::size_t>(-damage.flip)] ^= 0xff;
    try {
        decodePng(bytes, "broken.png");
        FAIL() << "decoded a damaged file";
    } catch (const ImageError& error) {
        EXPECT_EQ(error.code(), damage.code);
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }
    EXPECT_EQ(testing::checkVerdict(bytes), testing::decodeVerdict(bytes));
}

INSTANTIATE_TEST_SUITE_P(PngReader, DecodeDamaged,
                         ::testing::Values(Damage{"Empty", 0, 0, ImageErrorCode::notPng},
                                           Damage{"NoSignature", SIZE_MAX, 1, ImageErrorCode::notPng},
                                           Damage{"InsideHeader", 20, 0, ImageErrorCode::badHeader},
                                           Damage{"HeaderChecksum", SIZE_MAX, 30, ImageErrorCode::badHeader},
                                           Damage{"CutInData", 80, 0, ImageErrorCode::corrupt},
                                           Damage{"DataChecksum", SIZE_MAX, -20, ImageErrorCode::corrupt}),
                         [](const auto& info) { return std::string(info.param.name); });

using Chunk = testing::RawChunk;
using testing::joinPngChunks;
using testing::splitPngChunks;

// The same pixels, with the data cut into many IDAT chunks and ancillary chunks around them
// (and, for RGB, a suggested palette): however a writer lays the file out, it reads the same.
TEST(PngReader, ChunkLayoutDoesNotChangeThePixels)
{
    for (const int colorType : {2, 6}) {
        const auto original = testing::makePng({colorType, 8, false, false}, 40, 30);
        std::vector<Chunk> relaid;
        for (const Chunk& c : splitPngChunks(original)) {
            if (c.type == "IDAT") {
                relaid.push_back({"tEXt", {'a', 0, 'b'}});
                if (colorType == 2)
                    relaid.push_back({"PLTE", {1, 2, 3, 4, 5, 6}});
                for (std::size_t at = 0; at < c.data.size(); at += 5)
                    relaid.push_back(
                        {"IDAT", std::vector<std::uint8_t>(c.data.begin() + static_cast<long>(at),
                                                           c.data.begin() +
                                                               static_cast<long>(std::min(at + 5, c.data.size())))});
                relaid.push_back({"zzZz", {9}});
            } else {
                relaid.push_back(c);
            }
        }
        EXPECT_EQ(decodePng(joinPngChunks(relaid)), decodePng(original)) << "colour type " << colorType;
    }
}

// The file is read a chunk at a time, each read taking the next chunk's length and type along
// with the data: cut anywhere after its header, it reads back as far as it goes, and with bytes
// after IEND, up to IEND alone.
TEST(PngReader, FileReadsBackAsFarAsItGoes)
{
    std::vector<Chunk> chunks;
    for (const Chunk& c : splitPngChunks(testing::makePng({6, 8, false, false}, 12, 9))) {
        if (c.type != "IDAT") {
            chunks.push_back(c);
            continue;
        }
        chunks.push_back({"tEXt", {'a', 0, 'b'}});
        for (std::size_t at = 0; at < c.data.size(); at += 40)
            chunks.push_back({"IDAT", std::vector<std::uint8_t>(
                                          c.data.begin() + static_cast<long>(at),
                                          c.data.begin() + static_cast<long>(std::min(at + 40, c.data.size())))});
        chunks.push_back({"IDAT", {}});
    }
    const std::vector<std::uint8_t> png = joinPngChunks(chunks);
    const testing::TempFolder folder;
    const auto file = folder / "cut.png";
    for (std::size_t length = 33; length <= png.size(); ++length) {
        const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(length));
        testing::writeFile(file, cut);
        ASSERT_EQ(readPngFile(file), cut) << "cut to " << length;
    }
    std::vector<std::uint8_t> withTail = png;
    withTail.insert(withTail.end(), {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 1, 2, 3, 4});
    testing::writeFile(file, withTail);
    EXPECT_EQ(readPngFile(file), png);
}

// Damaged files of the common layouts (read by the libdeflate path) and of others are refused
// with an ImageError, never a crash or a read past the end (run under a sanitizer to see), and
// the check that builds no pixels judges each of them as decoding does, to the same message.
TEST(PngReader, SurvivesTruncationAndCorruption)
{
    std::mt19937 random(5);
    for (const PngLayout layout :
         {PngLayout{6, 8, false, false}, PngLayout{2, 8, false, false}, PngLayout{3, 4, true, true}}) {
        const auto valid = testing::makePng(layout, 24, 17);
        for (std::size_t length = 0; length < valid.size(); length += 3) {
            const std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<long>(length));
            EXPECT_THROW(decodePng(cut), ImageError) << layout.name() << " cut to " << length;
            EXPECT_EQ(testing::checkVerdict(cut), testing::decodeVerdict(cut))
                << layout.name() << " cut to " << length;
        }
        for (int round = 0; round < 1500; ++round) {
            auto bytes = valid;
            bytes[33 + random() % (bytes.size() - 33)] = static_cast<std::uint8_t>(random());
            EXPECT_EQ(testing::checkVerdict(bytes), testing::decodeVerdict(bytes))
                << layout.name() << " round " << round;
            try {
                const Picture picture = decodePng(bytes);
                EXPECT_EQ(picture.rgba.size(), 24u * 17u * 4u);
            } catch (const ImageError&) {
            }
        }
    }
}

// Exits 0 when decoding under a 512 MiB address-space limit is refused as a damaged file.
[[noreturn]] void decodeWithLittleMemory(const std::vector<std::uint8_t>& bytes)
{
    const rlimit limit{std::size_t{512} << 20, std::size_t{512} << 20};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        decodePng(bytes);
    } catch (const ImageError& error) {
        std::_Exit(error.code() == ImageErrorCode::corrupt ? 0 : 2);
    } catch (const std::bad_alloc&) {
        std::_Exit(3);
    }
    std::_Exit(4);
}

// A small file whose header claims 16000 x 16000 pixels is refused as damaged without reserving
// the gigabyte that size would take: here that much memory is not to be had.
TEST(PngReader, HugeClaimOfASmallFileCostsNoMemory)
{
    if (testing::kAddressSanitizer)
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    for (const PngLayout layout : {PngLayout{6, 8, false, false}, PngLayout{0, 16, true, false}}) {
        SCOPED_TRACE(layout.name());
        auto chunks = splitPngChunks(testing::makePng(layout, 40, 40));
        for (const std::size_t at : {0u, 4u}) {
            chunks[0].data[at] = 0;
            chunks[0].data[at + 1] = 0;
            chunks[0].data[at + 2] = 16000 >> 8;
            chunks[0].data[at + 3] = 16000 & 0xff;
        }
        const auto bytes = joinPngChunks(chunks);
        EXPECT_EXIT(decodeWithLittleMemory(bytes), ::testing::ExitedWithCode(0), "");
    }
}

// Only regular files are read: a named pipe would otherwise block the reader until someone writes
// to it, and a folder cannot be a picture.
TEST(PngReader, SomethingOtherThanARegularFileIsRefusedAtOnce)
{
    const testing::TempFolder folder;
    const auto pipe = folder / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto directory = folder / "folder.png";
    std::filesystem::create_directory(directory);

    for (const auto& path : {pipe, directory}) {
        SCOPED_TRACE(path.filename().string());
        for (const auto read : {+[](const std::filesystem::path& p) { readPngHeader(p); },
                                +[](const std::filesystem::path& p) { decodePng(p); }}) {
            try {
                read(path);
                ADD_FAILURE() << "read without an error";
            } catch (const ImageError& error) {
                EXPECT_EQ(error.code(), ImageErrorCode::cannotOpen);
                EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
            }
        }
    }
}

TEST(PngReader, UnknownCriticalChunkIsRefused)
{
    auto chunks = splitPngChunks(testing::makePng({6, 8, false, false}, 8, 8));
    chunks.insert(chunks.begin() + 1, Chunk{"ABCD", {1}});
    EXPECT_THROW(decodePng(joinPngChunks(chunks)), ImageError);
}

}  // namespace
}  // namespace glyphmill::image
