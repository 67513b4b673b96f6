/*
 * Encodes generated pictures with the fixture's JPEG 2000 encoder and checks what isJpeg2000 and
 * decodeJpeg2000 make of the bytes. Lossless layouts must come back exactly as expected()
 * predicts, while lossy and sYCC ones are held to difference limits. The refusal tests damage an
 * encoded 32 pixel picture, or ask for another size, and look for a given phrase in the
 * Jpeg2000Error text. A layout travels from the case tables through the encoder, and in the
 * lossless tests also into expected(), so both sides describe the same picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>

#include "platform/icns/jpeg2000.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/support/jpeg2000_fixture.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Jpeg2000Layout;

// Ramps that differ per channel (so a swapped or dropped channel shows) under a fine texture
// (so lossy coding really loses something), with a fully transparent band on the left.
image::Picture sample(std::uint32_t side)
{
    // The side must be at least 2, since the ramps divide by side - 1, and at least 8 for the
    // transparent band to have any width.
    image::Picture p{side, side, {}};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // The remainder 0 to 16 becomes an offset from -24 to 24, so the texture brightens as
            // much as it darkens.
            const int texture = static_cast<int>((x * 7 + y * 13) % 17) * 3 - 24;
            // Position 0 maps to 0 and side - 1 to 255 before the detail is added; the clamp stops
            // a bright edge such as 255 + 24 from wrapping round to a dark value.
            const auto ramp = [&](std::uint32_t v, int detail) {
                return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v * 255 / (side - 1)) + detail, 0, 255));
            };
            // Right of the band alpha falls from 255 in the top row to about half in the bottom
            // one (136 for side 16), so partial cover is tested without a second fully transparent
            // area.
            p.rgba.insert(p.rgba.end(), {ramp(x, texture), ramp(y, texture), ramp((x + y) / 2, texture),
                                         x < side / 8 ? std::uint8_t{0} : ramp(side - 1 - y / 2, 0)});
        }
    return p;
}

// What a layout keeps of `p`: one grey channel is the red one, no alpha channel means opaque,
// and premultiplied colours are lost where nothing covers them.
image::Picture expected(image::Picture p, const Jpeg2000Layout& layout)
{
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        // One or two channels mean grey, with or without alpha. Red is the value copied, so it
        // needs no change itself.
        if (layout.channels <= 2)
            p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
        // Odd channel counts carry no alpha. Setting 255 before the premultiplied check means such
        // a layout never has its colours cleared there.
        if (layout.channels % 2 == 1)
            p.rgba[i + 3] = 255;
        if (layout.premultiplied && p.rgba[i + 3] == 0)
            p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = 0;
    }
    return p;
}

struct LayoutCase {
    const char* name;
    Jpeg2000Layout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class DecodeJpeg2000 : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DecodeJpeg2000, LosslessGivesBackThePixelsExactly)
{
    const Jpeg2000Layout& layout = GetParam().layout;
    for (const std::uint32_t side : {16u, 64u}) {
        const image::Picture source = sample(side);
        const Bytes encoded = testing::encodeJpeg2000(source, layout);
        // Stops here if the form is not recognised, so a recognition failure is not reported as a
        // decoding one.
        ASSERT_TRUE(isJpeg2000(encoded));
        EXPECT_EQ(decodeJpeg2000(encoded, side), expected(source, layout)) << side;
    }
}

// Sets just the channel count and the container; precision, colour and coding settings keep the
// fixture's defaults, which the lossy test overrides explicitly.
Jpeg2000Layout lossless(int channels, bool boxed = true)
{
    Jpeg2000Layout layout;
    layout.channels = channels;
    layout.boxed = boxed;
    return layout;
}

// Edits a copy, so a case can be written as one expression inside the table. The plain function
// pointer accepts lambdas only if they capture nothing.
Jpeg2000Layout with(Jpeg2000Layout layout, void (*change)(Jpeg2000Layout&))
{
    change(layout);
    return layout;
}

// The last argument turns each case name into part of the test name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Jpeg2000, DecodeJpeg2000,
    ::testing::Values(LayoutCase{"BoxedRgba", lossless(4)}, LayoutCase{"CodestreamRgba", lossless(4, false)},
                      LayoutCase{"BoxedRgb", lossless(3)}, LayoutCase{"CodestreamRgb", lossless(3, false)},
                      LayoutCase{"BoxedGrey", lossless(1)}, LayoutCase{"CodestreamGreyAlpha", lossless(2, false)},
                      LayoutCase{"TwelveBit", with(lossless(4), [](auto& l) { l.precision = 12; })},
                      // Sixteen bits keep premultiplied colours exact wherever alpha is above zero.
                      LayoutCase{"Premultiplied", with(lossless(4),
                                                       [](auto& l) {
                                                           l.precision = 16;
                                                           l.premultiplied = true;
                                                       })}),
    [](const auto& info) { return std::string(info.param.name); });

// Both pictures must have the same dimensions, because the loop runs over the bytes of the first
// and indexes the second with them. Widening to int keeps 3 - 5 at -2 before abs.
int largestDifference(const image::Picture& a, const image::Picture& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        largest = std::max(largest, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
    return largest;
}

// Averages over all four channels, alpha included, so a picture must hold at least one pixel for
// the division to mean anything. It catches a slight shift everywhere that the largest difference
// would let through.
double meanDifference(const image::Picture& a, const image::Picture& b)
{
    double total = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        total += std::abs(int{a.rgba[i]} - int{b.rgba[i]});
    return total / static_cast<double>(a.rgba.size());
}

TEST(Jpeg2000, LossyAndYccComeCloseToTheSource)
{
    const image::Picture source = sample(128);
    for (const bool boxed : {true, false}) {
        Jpeg2000Layout layout = lossless(4, boxed);
        layout.lossless = false;
        layout.ratio = 8;
        const image::Picture decoded = decodeJpeg2000(testing::encodeJpeg2000(source, layout), 128);
        // Without this check a fixture that ignored the lossy settings would meet both limits
        // below trivially.
        EXPECT_NE(decoded, source) << "the fixture is not lossy";
        EXPECT_LE(largestDifference(decoded, source), 16) << boxed;
        EXPECT_LT(meanDifference(decoded, source), 1.5) << boxed;
    }
    // Only rounding separates sYCC from the RGB it was made from.
    Jpeg2000Layout ycc = lossless(4);
    ycc.ycc = true;
    EXPECT_LE(largestDifference(decodeJpeg2000(testing::encodeJpeg2000(source, ycc), 128), source), 1);
}

TEST(Jpeg2000, RecognisesBothForms)
{
    const Bytes boxed = testing::encodeJpeg2000(sample(16));
    const Bytes bare = testing::encodeJpeg2000(sample(16), lossless(4, false));
    EXPECT_TRUE(isJpeg2000(boxed));
    EXPECT_TRUE(isJpeg2000(bare));
    // The JP2 signature box is 12 bytes long, so 11 bytes are one short of telling the boxed form.
    EXPECT_FALSE(isJpeg2000(Bytes(boxed.begin(), boxed.begin() + 11)));
    // These are the first three bytes of a codestream, whose opening takes four to recognise.
    EXPECT_FALSE(isJpeg2000(Bytes{0xff, 0x4f, 0xff}));
    EXPECT_FALSE(isJpeg2000(image::encodePng(sample(16))));
    // Padded to 12 bytes so that the refusal comes from the content and not from the length.
    EXPECT_FALSE(isJpeg2000(Bytes{'A', 'R', 'G', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));
}

// One refusal: the picture is encoded with the layout, passed through damage, then decoded for the
// given side. The reason is a substring of the message, so the surrounding wording may change
// freely.
struct Fault {
    const char* name;
    Jpeg2000Layout layout;
    Bytes (*damage)(Bytes);
    std::uint32_t side;  // asked for; the fixture is 32 pixels
    const char* reason;
};

void PrintTo(const Fault& c, std::ostream* out)
{
    *out << c.name;
}

class DecodeJpeg2000Refuses : public ::testing::TestWithParam<Fault> {};

TEST_P(DecodeJpeg2000Refuses, SayingWhy)
{
    const Fault& c = GetParam();
    const Bytes bytes = c.damage(testing::encodeJpeg2000(sample(32), c.layout));
    // The try block is used instead of EXPECT_THROW because the message is examined too. An
    // exception of another type is not caught here and fails the test.
    try {
        decodeJpeg2000(bytes, c.side);
        FAIL() << "decoded damaged data";
    } catch (const Jpeg2000Error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // The message must stay on a single line, whatever the decoder library reported.
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

Bytes keep(Bytes b)
{
    return b;
}
Bytes half(Bytes b)
{
    b.resize(b.size() / 2);
    return b;
}
// Twelve bytes reach past the two-byte end marker of a codestream into the data before it, while
// the headers stay whole.
Bytes withoutLastBytes(Bytes b)
{
    b.resize(b.size() - 12);
    return b;
}
Bytes signatureOnly(Bytes b)
{
    b.resize(12);
    return b;
}
// The first four bytes stay, so the data still looks like a codestream and the failure has to come
// from decoding. Because 151 is odd, the filler runs through all 256 byte values before repeating.
Bytes scrambledAfterStart(Bytes b)
{
    for (std::size_t i = 4; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(i * 151);
    return b;
}

// A bare codestream whose header claims a 1024 picture cut into `tile` pixel tiles.
Bytes claimingTiles(Bytes codestream, std::uint32_t tile)
{
    // Writes a big-endian 32-bit field: 1024 becomes 00 00 04 00. The offsets count from the start
    // of a bare codestream, so boxed data must not be passed in; at() throws if the header is too
    // short.
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            codestream.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put(8, 1024);  // width and height
    put(12, 1024);
    put(24, tile);  // tile width and height
    put(28, tile);
    return codestream;
}
// Tiles are 5 pixels wide and high, so 1024 / 5 rounds up to 205 each way and 205 * 205 gives the
// 42025 tiles named in the expected message.
Bytes inFiveTiles(Bytes b)
{
    return claimingTiles(std::move(b), 5);
}

// Each case asks for the size its header claims unless size is the point, so the size check cannot
// hide the intended reason. That is why TinyTiles asks for 1024 and FiveChannels for 32.
INSTANTIATE_TEST_SUITE_P(
    Jpeg2000, DecodeJpeg2000Refuses,
    ::testing::Values(
        Fault{"WrongSize", lossless(4), keep, 16, "holds a 32x32 picture instead of 16x16"},
        Fault{"WrongSizeCodestream", lossless(3, false), keep, 64, "holds a 32x32 picture instead of 64x64"},
        Fault{"FiveChannels", lossless(5), keep, 32, "with 5 channels"},
        // A few hundred bytes that would make the decoder set up 42025 tiles (over 500 MB).
        Fault{"TinyTiles", lossless(4, false), inFiveTiles, 1024, "cut into 42025 tiles, more than 4096"},
        Fault{"HalfOfBoxed", lossless(4), half, 32, "does not decode"},
        Fault{"HalfOfCodestream", lossless(4, false), half, 32, "does not decode"},
        // The tail of the last tile is missing: a lenient decoder would give a blurred picture.
        Fault{"CodestreamCutShort", lossless(4, false), withoutLastBytes, 32, "does not decode"},
        Fault{"SignatureOnly", lossless(4), signatureOnly, 32, "does not decode"},
        Fault{"ScrambledCodestream", lossless(4, false), scrambledAfterStart, 32, "does not decode"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphmill::icns
