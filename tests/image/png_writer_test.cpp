/*
 * Builds small RGBA pictures from fixed random seeds, encodes them as PNG and checks the bytes by
 * decoding them again or by walking their chunks. The round-trip tests vary filter and level,
 * while the piece tests vary thread count and level on larger pictures and compare the fast reader
 * with libpng. The chunk tests encode a picture, then edit the bytes by offsets from either end,
 * so they depend on the order in which the encoder lays out its chunks. The tests share no state:
 * each makes its own pictures, and equal sizes give equal pixels.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>

#include "platform/image/image_error.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_reader_seam.hpp"
#include "platform/image/png_writer.hpp"

namespace glyphmill::image {
namespace {

// Noise, flat areas and gradients, so that every filter gets used.
Picture variedPicture(std::uint32_t width, std::uint32_t height)
{
    // The seed is fixed, so two calls with the same size return the same picture and a failure can
    // be repeated.
    std::mt19937 random(3);
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * width + x) * 4;
            // Noise fills 8x8 blocks whose block column plus block row divides by 3; pixel (8, 16)
            // is in block (1, 2), so it is noisy.
            const bool noisy = (x / 8 + y / 8) % 3 == 0;
            q[0] = static_cast<std::uint8_t>(noisy ? random() : x * 5);
            q[1] = static_cast<std::uint8_t>(noisy ? random() : y * 3);
            q[2] = static_cast<std::uint8_t>(x + y);
            // The left quarter is fully transparent but keeps its colours, so an encoder that
            // dropped colour under zero alpha would fail the round trip. Elsewhere alpha falls by
            // one a row and wraps: row 255 gives 0, row 256 gives 255.
            q[3] = static_cast<std::uint8_t>(x < width / 4 ? 0 : 255 - y);
        }
    return p;
}

// `type` must point to at least four characters; just those four are copied, without a terminator.
PngChunk chunk(const char* type, std::vector<std::uint8_t> data)
{
    PngChunk c;
    std::copy(type, type + 4, c.type.begin());
    c.data = std::move(data);
    return c;
}

struct WriteCase {
    PngFilter filter;
    int level;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `WriteCase`.
void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << "filter " << static_cast<int>(c.filter) << ", level " << c.level;
}

class EncodeRoundTrip : public ::testing::TestWithParam<WriteCase> {};

TEST_P(EncodeRoundTrip, DecodesToTheSamePixels)
{
    const Picture picture = variedPicture(37, 29);
    const auto png = encodePng(picture, {}, {GetParam().filter, GetParam().level});
    EXPECT_NO_THROW(checkPngChunks(png, "out.png"));
    const PngHeader header = readPngHeader(png);
    EXPECT_EQ(header.colorType, 6);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_FALSE(header.interlaced);
    EXPECT_EQ(decodePng(png), picture);
}

// Five cases hold the level at 6 and vary the filter; the other three hold the adaptive filter and
// vary the level.
INSTANTIATE_TEST_SUITE_P(PngWriter, EncodeRoundTrip,
                         ::testing::Values(WriteCase{PngFilter::none, 6}, WriteCase{PngFilter::sub, 6},
                                           WriteCase{PngFilter::up, 6}, WriteCase{PngFilter::average, 6},
                                           WriteCase{PngFilter::paeth, 6}, WriteCase{PngFilter::adaptive, 0},
                                           WriteCase{PngFilter::adaptive, 1}, WriteCase{PngFilter::adaptive, 9}),
                         [](const auto& info) {
                             // Test names must be unique, and the adaptive filter occurs three
                             // times, so the level has to be part of the name.
                             return "filter" + std::to_string(static_cast<int>(info.param.filter)) + "_level" +
                                    std::to_string(info.param.level);
                         });

TEST(PngWriter, OnePixelPictureRoundTrips)
{
    const Picture dot{1, 1, {1, 2, 3, 4}};
    EXPECT_EQ(decodePng(encodePng(dot)), dot);
}

Picture noise(std::uint32_t width, std::uint32_t height)
{
    std::mt19937 random(5);
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint8_t& byte : p.rgba)
        byte = static_cast<std::uint8_t>(random());
    return p;
}

// Pictures past one compressed piece (64 KiB of filtered rows) are compressed in pieces that
// must join into one stream both readers take, identical however many threads made it. Noise
// makes pieces of stored blocks, whose ends are laid out unlike compressed ones.
TEST(PngWriter, PiecesJoinIntoOneStreamWhateverTheThreads)
{
    // With one filter byte a row, 64x64 is 64 * 257 = 16448 bytes and fits one piece, while
    // 200x180 is 180 * 801 = 144180 and needs several. The 256x256 noise comes to 262400, just 256
    // bytes past four times 64 KiB.
    const Picture pictures[] = {variedPicture(64, 64),   variedPicture(200, 180), variedPicture(512, 300),
                                variedPicture(512, 512), noise(256, 256),         noise(181, 400)};
    for (const Picture& picture : pictures) {
        const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
        PngWriteOptions options;
        const auto alone = encodePng(picture, {}, options);
        for (const std::size_t threads : {2u, 8u}) {
            options.threads = threads;
            EXPECT_EQ(encodePng(picture, {}, options), alone) << size << ", " << threads << " threads";
        }
        const ReaderVerdicts verdicts = decodeWithEachReader(alone);
        // Both results are asserted before they are dereferenced below, since either reader may
        // return none.
        ASSERT_TRUE(verdicts.fast.has_value()) << size;
        ASSERT_TRUE(verdicts.libpng.has_value()) << size << ": " << verdicts.libpngError;
        EXPECT_EQ(*verdicts.fast, picture) << size;
        EXPECT_EQ(*verdicts.libpng, picture) << size;
    }
}

// Each level lays its pieces out in other kinds of blocks (stored, fixed and dynamic codes, long
// and short codewords), and the pieces must join after every one of them.
TEST(PngWriter, PiecesJoinAtEveryLevel)
{
    const Picture picture = variedPicture(512, 300);
    for (const int level : {0, 1, 2, 6, 9}) {
        PngWriteOptions options;
        options.level = level;
        options.threads = 3;
        const auto png = encodePng(picture, {}, options);
        const ReaderVerdicts verdicts = decodeWithEachReader(png);
        ASSERT_TRUE(verdicts.fast.has_value()) << "level " << level;
        ASSERT_TRUE(verdicts.libpng.has_value()) << "level " << level << ": " << verdicts.libpngError;
        EXPECT_EQ(*verdicts.fast, picture) << "level " << level;
        EXPECT_EQ(*verdicts.libpng, picture) << "level " << level;
    }
}

TEST(PngWriter, ALevelOutsideTheCompressorsRangeIsAnError)
{
    // These are the nearest values on either side of 0 and 9, which the tests above encode with
    // successfully.
    for (const int level : {-1, 10})
        EXPECT_THROW(encodePng(variedPicture(4, 4), {}, {PngFilter::up, level}), ImageError) << level;
}

TEST(PngChunks, ColourChunksAreCarriedInOrder)
{
    const std::vector<PngChunk> colour = {chunk("cHRM", std::vector<std::uint8_t>(32, 7)),
                                          chunk("gAMA", {0, 0, 0xb1, 0x8f}), chunk("sRGB", {0})};
    const auto png = encodePng(variedPicture(5, 5), colour);
    EXPECT_EQ(validColourChunks(png), colour);
    EXPECT_NO_THROW(decodePng(png));  // libpng accepts them where they are
    EXPECT_TRUE(validColourChunks(encodePng(variedPicture(5, 5))).empty());
}

TEST(PngChunks, ColourChunksAfterTheDataAreNotTaken)
{
    auto png = encodePng(variedPicture(4, 4));
    // Put a gAMA chunk after IDAT, before IEND (whose 12 bytes end the file).
    const auto late = encodePng(variedPicture(1, 1), std::vector{chunk("gAMA", {0, 1, 0x86, 0xa0})});
    // Skips the 8-byte signature and the 25-byte IHDR chunk (12 bytes of framing, 13 of data). The
    // gAMA chunk found there is 16 bytes, 12 of framing and 4 of data, and is copied with its own
    // checksum, so only its place is wrong.
    const std::size_t gamaAt = 8 + 25;
    png.insert(png.end() - 12, late.begin() + gamaAt, late.begin() + gamaAt + 16);
    EXPECT_TRUE(validColourChunks(png).empty());
}

struct Fault {
    const char* name;
    std::size_t cut;  // bytes removed from the end
    long flip;        // a byte to invert, counted from the end; 0 none
};

void PrintTo(const Fault& c, std::ostream* out)
{
    *out << c.name;
}

class CheckPngChunks : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckPngChunks, FindsTheDamage)
{
    auto png = encodePng(variedPicture(16, 16));
    // Zero has to be skipped, as it would index one past the end. The flip comes before the cut,
    // so it counts from the end of the whole file.
    if (GetParam().flip != 0)
        png[png.size() - static_cast<std::size_t>(GetParam().flip)] ^= 0x01;
    png.resize(png.size() - GetParam().cut);
    EXPECT_THROW(checkPngChunks(png, "x.png"), ImageError);
}

// IEND is the last 12 bytes: cutting 12 removes it, cutting 5 leaves 7 of it, and cutting 40 takes
// 28 bytes from before it. Flipping byte 13 from the end hits the last checksum byte of the chunk
// before IEND, and byte 1 the last of IEND's own.
INSTANTIATE_TEST_SUITE_P(PngChunks, CheckPngChunks,
                         ::testing::Values(Fault{"NoEnd", 12, 0}, Fault{"CutInsideEnd", 5, 0},
                                           Fault{"CutInsideData", 40, 0}, Fault{"DataChecksum", 0, 13},
                                           Fault{"EndChecksum", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngChunks, NotAPngIsNamedSo)
{
    // Eleven bytes are more than the 8-byte signature, so the text is not merely too short to hold
    // one.
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    try {
        checkPngChunks(text, "x.png");
        FAIL();
    } catch (const ImageError& error) {
        // Damaged PNGs throw the same exception type, so the code is what tells this case apart.
        EXPECT_EQ(error.code(), ImageErrorCode::notPng);
    }
}

}  // namespace
}  // namespace glyphmill::image
