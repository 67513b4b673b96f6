/*
 * Pins the exact bytes appendPacked produces and checks that unpack restores them. A control byte
 * below 0x80 announces that many plus one literal bytes, and one from 0x80 up repeats the next
 * byte its value minus 125 times, so runs span 3 to 130. The size of the output buffer tells
 * unpack how much to produce, and the offset it advances lets several planes be read from one
 * stream. Malformed streams must give false and leave the offset within the stream.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

#include "platform/icns/packbits.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

// Values wrap to 0 after 255, and neighbours still differ across the wrap, so no run can form at
// any length.
Bytes counting(std::size_t count, std::uint8_t start = 0)
{
    Bytes b(count);
    std::iota(b.begin(), b.end(), start);  // no two neighbours equal
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Starts from an empty buffer because appendPacked adds to what is already there.
Bytes packed(const Bytes& plane)
{
    Bytes out;
    appendPacked(out, plane);
    return out;
}

struct PackCase {
    const char* name;
    Bytes plane;
    Bytes expected;
};

void PrintTo(const PackCase& c, std::ostream* out)
{
    *out << c.name;
}

class PackBits : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackBits, PacksAsExpectedAndUnpacksBack)
{
    const PackCase& c = GetParam();
    const Bytes out = packed(c.plane);
    EXPECT_EQ(out, c.expected);
    // The buffer must have the plane's size beforehand, as that is the amount unpack has to fill.
    Bytes back(c.plane.size());
    std::size_t offset = 0;
    ASSERT_TRUE(unpack(out, offset, back));
    // All input must be consumed as well; leftover control bytes would otherwise go unnoticed. For
    // the empty plane both sides are 0.
    EXPECT_EQ(offset, out.size());
    EXPECT_EQ(back, c.plane);
}

// Values 0 to 127 fill the longest literal, header 0x7f. Literal129 reuses it as its first block
// and puts the remaining value 128 in a literal of one.
const Bytes kLiteral128 = counting(128);

// The run lengths sit around the limits: two equal bytes stay literal, three become 0x80, and 130
// reach 0xff. Beyond that the remainder is judged afresh, so 131 and 132 end in a literal while
// 133 ends in another run of three.
INSTANTIATE_TEST_SUITE_P(
    PackBits, PackBits,
    ::testing::Values(PackCase{"RunOf1", {7}, {0x00, 7}}, PackCase{"RunOf2", {7, 7}, {0x01, 7, 7}},
                      PackCase{"RunOf3", {7, 7, 7}, {0x80, 7}}, PackCase{"RunOf130", repeated(130, 9), {0xff, 9}},
                      PackCase{"RunOf131", repeated(131, 9), {0xff, 9, 0x00, 9}},
                      PackCase{"RunOf132", repeated(132, 9), {0xff, 9, 0x01, 9, 9}},
                      PackCase{"RunOf133", repeated(133, 9), {0xff, 9, 0x80, 9}},
                      PackCase{"Literal128", kLiteral128, concat({{0x7f}, kLiteral128})},
                      PackCase{"Literal129", counting(129), concat({{0x7f}, kLiteral128, {0x00, 128}})},
                      PackCase{"TwoKeptInLiteral", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
                      PackCase{"RunThenOneLeft", {5, 5, 5, 5, 6}, {0x81, 5, 0x00, 6}},
                      PackCase{"RunThenTwoLeft", {5, 5, 5, 6, 7}, {0x80, 5, 0x01, 6, 7}},
                      PackCase{"RunThenTwoEqualLeft", {5, 5, 5, 6, 6}, {0x80, 5, 0x01, 6, 6}},
                      PackCase{"LiteralRunLiteral", {1, 2, 4, 4, 4, 4, 3}, {0x01, 1, 2, 0x81, 4, 0x00, 3}},
                      PackCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long plane of mixed content survives, and never grows by more than one byte in 128.
TEST(PackBits, MixedPlaneRoundTrips)
{
    Bytes plane;
    // Seven bytes of 200 alternate with fourteen that step by 31 modulo 251, so the packer keeps
    // switching between runs and literals.
    for (std::size_t i = 0; i < 5000; ++i)
        plane.push_back(static_cast<std::uint8_t>((i / 7) % 3 == 0 ? 200 : (i * 31) % 251));
    const Bytes out = packed(plane);
    // For 5000 bytes the limit is 5000 + 39 + 1 = 5040, one header for every started block of 128.
    EXPECT_LE(out.size(), plane.size() + plane.size() / 128 + 1);
    Bytes back(plane.size());
    std::size_t offset = 0;
    ASSERT_TRUE(unpack(out, offset, back));
    EXPECT_EQ(back, plane);
}

// A stream that cannot fill exactly expectedSize bytes, either because it produces too many or too
// few or because it ends inside an item.
struct BadStream {
    const char* name;
    Bytes stream;
    std::size_t expectedSize;
};

void PrintTo(const BadStream& c, std::ostream* out)
{
    *out << c.name;
}

class UnpackRefuses : public ::testing::TestWithParam<BadStream> {};

TEST_P(UnpackRefuses, StreamsThatDoNotFit)
{
    Bytes out(GetParam().expectedSize);
    std::size_t offset = 0;
    EXPECT_FALSE(unpack(GetParam().stream, offset, out));
    // Even after a failure the offset must not point past the end, so a caller can still use it as
    // a position.
    EXPECT_LE(offset, GetParam().stream.size());
}

// With 4 bytes wanted, 0x82 would repeat 5 times and 0x04 would copy 5. LiteralCutShort announces
// 4 values but holds 2, and the 0x80 run ends after 3.
INSTANTIATE_TEST_SUITE_P(PackBits, UnpackRefuses,
                         ::testing::Values(BadStream{"Empty", {}, 4}, BadStream{"RunOverruns", {0x82, 1}, 4},
                                           BadStream{"LiteralOverruns", {0x04, 1, 2, 3, 4, 5}, 4},
                                           BadStream{"LiteralCutShort", {0x03, 1, 2}, 4},
                                           BadStream{"RunWithoutValue", {0x81}, 4},
                                           BadStream{"Underruns", {0x80, 1}, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackBits, UnpackStopsAtTheEndOfEachPlane)
{
    // The planes pack to 4 and 2 bytes, so the offset moves to 4 and then to 6. Nothing in the
    // stream marks the border; only the size of the first buffer does.
    const Bytes stream = concat({packed({1, 2, 3}), packed(repeated(5, 8))});
    Bytes first(3), second(5);
    std::size_t offset = 0;
    ASSERT_TRUE(unpack(stream, offset, first));
    ASSERT_TRUE(unpack(stream, offset, second));
    EXPECT_EQ(offset, stream.size());
    EXPECT_EQ(first, (Bytes{1, 2, 3}));
    EXPECT_EQ(second, repeated(5, 8));
}

}  // namespace
}  // namespace glyphmill::icns
