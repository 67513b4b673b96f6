/*
 * Checks the area resize against results worked out independently: a double-precision model of
 * averaging in premultiplied linear light, hand-computed constants, or the source pixels
 * themselves. The helpers build and read RGBA pictures stored row by row, four bytes a pixel. The
 * last test instead compares runs on several threads with a run on one, so it shows agreement
 * between them, while the earlier tests establish the values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "platform/image/resample.hpp"

namespace glyphmill::image {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

Picture filled(std::uint32_t width, std::uint32_t height, Rgba colour)
{
    Picture p{width, height, {}};
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

// Coordinates are not checked, so callers must stay inside the picture; the same holds for
// setPixel.
Rgba pixel(const Picture& p, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* q = p.rgba.data() + (std::size_t{y} * p.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}

void setPixel(Picture& p, std::uint32_t x, std::uint32_t y, Rgba colour)
{
    std::copy(colour.begin(), colour.end(), p.rgba.begin() + static_cast<long>((std::size_t{y} * p.width + x) * 4));
}

// The reference model, in double and straight from the curve's definition.
double toLinear(double code)
{
    const double c = code / 255.0;
    // The straight segment serves the darkest codes: 10/255 is 0.0392 and falls on it, while
    // 11/255 is 0.0431 and takes the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int toCode(double linear)
{
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    // Rounds to the nearest code: linear 0.5 gives 0.7354 on the curve, times 255 is 187.5, so
    // 188.
    return static_cast<int>(std::lround(c * 255.0));
}

// Weighted area average of pixels in premultiplied linear light.
Rgba expectedMean(const std::vector<std::pair<Rgba, double>>& weighted)
{
    double sums[3] = {0, 0, 0};
    double alpha = 0;
    for (const auto& [colour, weight] : weighted) {
        // Alpha is already linear and skips the curve. Weighting colour by it makes a transparent
        // pixel add nothing to the sums, though its zero alpha still lowers the mean. The weights
        // should add up to one.
        const double a = colour[3] / 255.0 * weight;
        for (int c = 0; c < 3; ++c)
            sums[c] += a * toLinear(colour[static_cast<std::size_t>(c)]);
        alpha += a;
    }
    Rgba out{0, 0, 0, static_cast<std::uint8_t>(std::lround(alpha * 255))};
    // Dividing by the mean alpha undoes the premultiplication. When alpha rounds to 0 the colour
    // stays black, which also avoids dividing zero by zero.
    if (out[3] != 0)
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(toCode(sums[c] / alpha));
    return out;
}

// White sits where x + y is even, so cells of 2x2, 8x8 and 64x64 pixels are each exactly half
// white. Linear 0.5 encodes to 188; averaging the codes themselves would give about 128.
TEST(ResizeByArea, CheckerboardAveragesInLinearLight)
{
    Picture board = filled(64, 64, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = (y % 2); x < 64; x += 2)
            setPixel(board, x, y, {255, 255, 255, 255});
    for (const std::uint32_t side : {32u, 8u, 1u}) {
        const Picture small = resizeByArea(board, side, side);
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                ASSERT_EQ(pixel(small, x, y), (Rgba{188, 188, 188, 255})) << side << " at " << x << "," << y;
    }
}

TEST(ResizeByArea, TwoByTwoIsTheExactMean)
{
    // Four different alphas, one of them 0, exercise the weighting: the mean alpha is (255 + 128 +
    // 0 + 64) / 4 = 111.75, so 112.
    const std::array<Rgba, 4> block = {Rgba{0, 255, 10, 255}, Rgba{255, 30, 200, 128}, Rgba{100, 100, 100, 0},
                                       Rgba{7, 250, 77, 64}};
    Picture source{2, 2, {}};
    for (const Rgba& c : block)
        source.rgba.insert(source.rgba.end(), c.begin(), c.end());
    const Picture result = resizeByArea(source, 1, 1);
    EXPECT_EQ(pixel(result, 0, 0),
              expectedMean({{block[0], 0.25}, {block[1], 0.25}, {block[2], 0.25}, {block[3], 0.25}}));
}

// Colour hidden under alpha 0 must not leak into the edge of a shape.
TEST(ResizeByArea, TransparentPixelsLendNoColour)
{
    for (const Rgba garbage : {Rgba{0, 0, 0, 0}, Rgba{255, 255, 255, 0}, Rgba{0, 255, 0, 0}, Rgba{13, 200, 99, 0}}) {
        // Columns 0-2 opaque orange, column 3 transparent garbage.
        Picture source = filled(4, 4, {255, 128, 0, 255});
        for (std::uint32_t y = 0; y < 4; ++y)
            setPixel(source, 3, y, garbage);
        const std::string context = "garbage " + std::to_string(garbage[0]) + "," + std::to_string(garbage[1]) + "," +
                                    std::to_string(garbage[2]);
        const Picture half = resizeByArea(source, 2, 2);
        EXPECT_EQ(pixel(half, 0, 0), (Rgba{255, 128, 0, 255})) << context;
        // Covers columns 2 and 3, half opaque: alpha 127.5 rounds to 128 while the orange stays
        // undimmed.
        EXPECT_EQ(pixel(half, 1, 1), (Rgba{255, 128, 0, 128})) << context;
        // The last of three cells takes a quarter of its area from column 2, the rest from column 3.
        const Picture third = resizeByArea(source, 3, 1);
        // Each cell is 4/3 columns wide and the last starts at 2.667, so column 2 gives 1/3 of a
        // column, a quarter of the cell: 63.75 rounds to 64.
        EXPECT_EQ(pixel(third, 2, 0), (Rgba{255, 128, 0, 64})) << context;
        const Picture whole = resizeByArea(source, 1, 1);
        // Three of four columns are opaque: 255 * 3/4 = 191.25, so 191.
        EXPECT_EQ(pixel(whole, 0, 0), (Rgba{255, 128, 0, 191})) << context;
    }
}

TEST(ResizeByArea, FractionalFootprintsWeighByCoverage)
{
    // Three pixels into two: each output covers one whole source pixel and half of the middle one.
    Picture source{3, 1, {}};
    const std::array<Rgba, 3> row = {Rgba{0, 50, 255, 255}, Rgba{255, 50, 0, 200}, Rgba{40, 90, 160, 30}};
    for (const Rgba& c : row)
        source.rgba.insert(source.rgba.end(), c.begin(), c.end());
    const Picture result = resizeByArea(source, 2, 1);
    // Each output spans 1.5 source pixels, so a whole pixel weighs 1/1.5 = 2/3 and the half one
    // 0.5/1.5 = 1/3. Alpha here is 170 + 66.7, rounded to 237.
    EXPECT_EQ(pixel(result, 0, 0), expectedMean({{row[0], 2.0 / 3}, {row[1], 1.0 / 3}}));
    EXPECT_EQ(pixel(result, 1, 0), expectedMean({{row[1], 1.0 / 3}, {row[2], 2.0 / 3}}));
}

// Weights of every cell add up to one, whatever the factor: a flat picture stays flat.
TEST(ResizeByArea, FlatColourStaysExactAtAnyFactor)
{
    const Rgba colour{100, 150, 200, 77};
    const Picture source = filled(17, 10, colour);
    // Mixes shrinking, the source's own size, exact doubling, and 40x3, which widens while it
    // flattens.
    for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {1, 1}, {3, 2}, {5, 7}, {16, 9}, {17, 10}, {34, 20}, {40, 3}}) {
        const Picture result = resizeByArea(source, w, h);
        // The size has to be right before pixel() indexes by it.
        ASSERT_EQ(result.width, w);
        ASSERT_EQ(result.height, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(pixel(result, x, y), colour) << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(ResizeByArea, OwnSizeAndWholeMultiplesKeepEveryPixel)
{
    std::mt19937 random(7);
    Picture source{9, 6, std::vector<std::uint8_t>(9 * 6 * 4)};
    // Every fourth byte is alpha and is kept in 1 to 255: at alpha 0 colour carries no weight, so
    // its codes could not be expected back.
    for (std::size_t i = 0; i < source.rgba.size(); ++i)
        source.rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 1 + random() % 255 : random() % 256);
    EXPECT_EQ(resizeByArea(source, 9, 6), source);
    const Picture doubled = resizeByArea(source, 18, 12);
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 18; ++x)
            ASSERT_EQ(pixel(doubled, x, y), pixel(source, x / 2, y / 2)) << x << "," << y;
}

// Bands of rows go to different threads; rows at band edges, footprints shared across a band
// edge and bands shorter than the rest must come out as in one pass.
TEST(ResizeByArea, AnyNumberOfThreadsGivesTheSamePicture)
{
    std::mt19937 random(11);
    Picture source{61, 47, std::vector<std::uint8_t>(61 * 47 * 4)};
    for (std::uint8_t& byte : source.rgba)
        byte = static_cast<std::uint8_t>(random());
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{16, 16}, {29, 13},  {61, 47},
                                                             {7, 46},  {130, 95}, {1, 1}};
    for (const auto& [width, height] : sizes) {
        const Picture alone = resizeByArea(source, width, height, 1);
        // Sixteen threads outnumber the 13 rows of the 29x13 result and the single row of 1x1, so
        // some threads can have no rows of their own.
        for (const std::size_t threads : {2u, 3u, 16u})
            EXPECT_EQ(resizeByArea(source, width, height, threads), alone)
                << width << "x" << height << " with " << threads << " threads";
    }
}

}  // namespace
}  // namespace glyphmill::image
