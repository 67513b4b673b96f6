/*
 * Checks how a picture is split into packed colour planes and rebuilt, in the tagged ARGB form and
 * in the legacy form with a separate mask. The expected payloads are put together here from
 * plane() and appendPacked, so these tests fix the plane order, tag and padding and leave the
 * packing itself aside. Faulty payloads are made by altering valid ones and must raise IcnsError.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/icns/icns_error.hpp"
#include "platform/icns/packbits.hpp"
#include "platform/icns/pixel_forms.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The planes pack differently on purpose: for side 16 the first 48 alpha values are zero and
// shrink to the two bytes 0xad 0, while green and blue change at every pixel and stay literal.
image::Picture sample(std::uint32_t side)
{
    image::Picture p{side, side, {}};
    for (std::uint32_t i = 0; i < side * side; ++i) {
        // The column is held in eight bits, so the side may be at most 256.
        const auto x = static_cast<std::uint8_t>(i % side);
        // Flat alpha and runs in red, varied green and blue.
        p.rgba.insert(p.rgba.end(),
                      {static_cast<std::uint8_t>(x < side / 2 ? 10 : 250), static_cast<std::uint8_t>(i * 7),
                       static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(i < side * 3 ? 0 : 255)});
    }
    return p;
}

// Channels count from 0 in the stored order red, green, blue, alpha, and the result holds one byte
// per pixel, row by row.
Bytes plane(const image::Picture& p, int channel)
{
    Bytes out;
    for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i)
        out.push_back(p.rgba[i * 4 + static_cast<std::size_t>(channel)]);
    return out;
}

TEST(ArgbForm, IsTagThenPackedAlphaRedGreenBlueThenOnePadByte)
{
    const image::Picture picture = sample(16);
    Bytes expected = {'A', 'R', 'G', 'B'};
    // Alpha is channel 3 in the picture but comes first in the payload.
    for (const int channel : {3, 0, 1, 2})
        appendPacked(expected, plane(picture, channel));
    expected.push_back(0x00);
    EXPECT_EQ(packArgb(picture), expected);
}

TEST(ArgbForm, RoundTripsWithAndWithoutThePad)
{
    for (const std::uint32_t side : {16u, 32u}) {
        const image::Picture picture = sample(side);
        Bytes payload = packArgb(picture);
        EXPECT_EQ(unpackArgb(payload, side, "a.icns"), picture);
        // Removes the pad byte, leaving a payload that ends with the blue plane; readers must
        // accept both endings.
        payload.pop_back();
        EXPECT_EQ(unpackArgb(payload, side, "a.icns"), picture);
    }
}

// The damage edits a valid payload in place, so the change it makes is the sole cause of the
// refusal.
struct ArgbFault {
    const char* name;
    void (*damage)(Bytes&);
};

void PrintTo(const ArgbFault& c, std::ostream* out)
{
    *out << c.name;
}

class UnpackArgb : public ::testing::TestWithParam<ArgbFault> {};

TEST_P(UnpackArgb, RefusesWhatDoesNotFitThePicture)
{
    Bytes payload = packArgb(sample(16));
    GetParam().damage(payload);
    EXPECT_THROW(unpackArgb(payload, 16, "a.icns"), IcnsError);
}

// Short loses the pad and the last two blue values, leaving a literal incomplete. TwoExtraBytes
// adds a second zero after the pad, showing that just one is tolerated.
INSTANTIATE_TEST_SUITE_P(ArgbForm, UnpackArgb,
                         ::testing::Values(ArgbFault{"NoTag", [](Bytes& b) { b[0] = 'R'; }},
                                           ArgbFault{"Short", [](Bytes& b) { b.resize(b.size() - 3); }},
                                           ArgbFault{"OnlyTag", [](Bytes& b) { b.resize(4); }},
                                           ArgbFault{"NonZeroPad", [](Bytes& b) { b.back() = 0x05; }},
                                           ArgbFault{"TwoExtraBytes", [](Bytes& b) { b.push_back(0x00); }},
                                           // A planes-worth of extra data: the picture would be 16 x 20
                                           ArgbFault{"ExtraPlane",
                                                     [](Bytes& b) {
                                                         // The pad goes first so that the extra run directly
                                                         // follows blue. Its 64 values pack into two bytes,
                                                         // so a reader has to notice data left after the
                                                         // fourth plane.
                                                         b.pop_back();
                                                         appendPacked(b, Bytes(64, 1));
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyForm, ReadsRgbPlanesAndMask)
{
    const image::Picture picture = sample(16);
    Bytes rgb;
    for (const int channel : {0, 1, 2})
        appendPacked(rgb, plane(picture, channel));
    // Unlike the colours, the mask is not packed: it is one plain alpha byte per pixel, 256 for
    // side 16.
    const Bytes mask = plane(picture, 3);
    EXPECT_EQ(unpackLegacy(rgb, std::span<const std::uint8_t>(mask), 16, "a.icns"), picture);

    // Without a mask the picture must come out fully opaque, even in the top three rows where the
    // source is transparent.
    image::Picture opaque = picture;
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4)
        opaque.rgba[i] = 255;
    EXPECT_EQ(unpackLegacy(rgb, std::nullopt, 16, "a.icns"), opaque);

    // One byte too few, 255 instead of 256, must be refused and not filled in.
    const Bytes shortMask(mask.begin(), mask.end() - 1);
    EXPECT_THROW(unpackLegacy(rgb, std::span<const std::uint8_t>(shortMask), 16, "a.icns"), IcnsError);
    Bytes longRgb = rgb;
    // The trailing zero that the ARGB form allows as padding is an error in this form.
    longRgb.push_back(0);
    EXPECT_THROW(unpackLegacy(longRgb, std::nullopt, 16, "a.icns"), IcnsError);
    // Side 32 needs 1024 values per channel, but the three planes together hold 768.
    EXPECT_THROW(unpackLegacy(rgb, std::nullopt, 32, "a.icns"), IcnsError);
}

}  // namespace
}  // namespace glyphmill::icns
