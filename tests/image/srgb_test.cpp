/*
 * Holds the sRGB lookup tables to the curve's formula, computed here in double: first the 256
 * codes, then a dense sweep of linear values, then input outside 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/image/srgb.hpp"

namespace glyphmill::image {
namespace {

double encodeCurve(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

TEST(SrgbTables, EveryCodeSurvivesTheRoundTrip)
{
    const SrgbTables& srgb = SrgbTables::instance();
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(srgb.fromLinear(srgb.toLinear(static_cast<std::uint8_t>(v))), v) << v;
}

TEST(SrgbTables, DecodesAlongTheCurve)
{
    const SrgbTables& srgb = SrgbTables::instance();
    EXPECT_EQ(srgb.toLinear(0), 0.0f);
    // Both ends must be exact, so that black and full white do not drift.
    EXPECT_EQ(srgb.toLinear(255), 1.0f);
    EXPECT_NEAR(srgb.toLinear(10), 10 / 255.0 / 12.92, 1e-7);  // the straight segment near black
    EXPECT_NEAR(srgb.toLinear(188), 0.5029, 1e-4);
}

// The tables must round exactly as the curve itself would, everywhere, not only at the codes.
TEST(SrgbTables, EncodesToTheNearestCode)
{
    const SrgbTables& srgb = SrgbTables::instance();
    constexpr int kSteps = 200000;
    // Steps are 0.000005 apart, while a code near black spans about 0.0003, so even the narrowest
    // codes get some 60 samples. The expected code is computed from the same rounded float the
    // table receives.
    for (int i = 0; i <= kSteps; ++i) {
        const float linear = static_cast<float>(i) / kSteps;
        const long expected = std::lround(encodeCurve(linear) * 255.0);
        ASSERT_EQ(srgb.fromLinear(linear), expected) << "linear " << linear;
    }
}

TEST(SrgbTables, ClampsOutOfRangeValues)
{
    const SrgbTables& srgb = SrgbTables::instance();
    EXPECT_EQ(srgb.fromLinear(-0.25f), 0);
    EXPECT_EQ(srgb.fromLinear(1.5f), 255);
    // NaN fails every ordered comparison, so the clamp must be arranged to send it to 0 rather
    // than let it reach an integer conversion.
    EXPECT_EQ(srgb.fromLinear(NAN), 0);
}

}  // namespace
}  // namespace glyphmill::image
