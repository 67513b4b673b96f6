/*
 * Checks icons against programs of other makers in both directions. In one test the project's
 * resizer and packer make an icon that Pillow, icns2png and the project's own unpacker then read;
 * in the other png2icns writes the icon and the project's unpacker has to cope with its older
 * forms. Both start from the same drawn picture, and the resized PNGs serve as packer input and as
 * the reference for the pixels that come back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/icns/iconset.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill {
namespace {

// A detailed 1024 picture: a soft-edged rounded square over transparency, with rings, a
// gradient and fine lines, so that every size has something to lose.
image::Picture drawing()
{
    constexpr std::uint32_t kSide = 1024;
    image::Picture p{kSide, kSide, std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4)};
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            // How far the pixel lies outside an inner square that reaches 300 pixels from the
            // centre; within its span the distance is 0. Rounding that square by 160 gives a shape
            // 920 pixels wide.
            const double dx = std::max(std::abs(x - 511.5) - 300.0, 0.0);
            const double dy = std::max(std::abs(y - 511.5) - 300.0, 0.0);
            // Along the straight left and right sides the step is sharp: column 971 is 159.5 out
            // and gets alpha 1, column 972 is 160.5 out and gets 0. Part values arise in the round
            // corners.
            const double edge = 160.0 - std::hypot(dx, dy);  // inside when positive
            const double alpha = std::clamp(edge + 0.5, 0.0, 1.0);
            // The rings are centred away from the middle of the picture, so a flipped or turned
            // result would not look the same. They repeat about every 56 pixels.
            const double ring = std::sin(std::hypot(x - 400.0, y - 600.0) / 9.0);
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * kSide + x) * 4;
            q[0] = static_cast<std::uint8_t>(40 + x / 5);
            q[1] = static_cast<std::uint8_t>(ring > 0.6 ? 230 : 60 + y / 6);
            q[2] = static_cast<std::uint8_t>((x + y) % 64 < 2 ? 255 : 150);
            q[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
            // A resize that mixed colours without weighing them by alpha would pull these values
            // into the soft edge.
            if (alpha == 0) {  // garbage under transparency must not matter
                q[0] = static_cast<std::uint8_t>(x);
                q[1] = 255;
                q[2] = static_cast<std::uint8_t>(y);
            }
        }
    return p;
}

// The engine's run, end to end: ten resizes, one pack; then three readers check the icon.
TEST(Interop, IconFromOurToolsReadsTheSameEverywhere)
{
    testing::TempFolder temp;
    const auto source = temp / "source.png";
    testing::writeFile(source, image::encodePng(drawing()));
    const auto iconset = temp / "App.iconset";
    std::filesystem::create_directory(iconset);
    for (const icns::IconSlot& slot : icns::kIconSlots) {
        const auto side = std::to_string(slot.pixels);
        const auto run = testing::runProgram(
            GLYPHMILL_SIPS, {"-z", side, side, source.string(), "--out", (iconset / slot.filename).string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    const auto icon = temp / "App.icns";
    auto run = testing::runProgram(GLYPHMILL_ICONUTIL, {"-c", "icns", iconset.string(), "-o", icon.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    run = testing::runProgram(GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_CHECK_ICNS, icon.string(), iconset.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The number after the @ is the scale, so 16x16@2 is the 32 pixel picture. The plain 16 and 32
    // pixel entries are not looked for here.
    for (const char* size :
         {"16x16@2", "32x32@2", "128x128@1", "128x128@2", "256x256@1", "256x256@2", "512x512@1", "512x512@2"})
        EXPECT_NE(run.output.find(std::string(size) + " "), std::string::npos) << "Pillow did not list " << size;

    run = testing::runProgram(GLYPHMILL_ICNS2PNG, {"-l", icon.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The total is checked along with the types, as an element too many would not show in the
    // search for each slot's type.
    EXPECT_NE(run.output.find("11 elements total"), std::string::npos) << run.output;
    for (const icns::IconSlot& slot : icns::kIconSlots)
        EXPECT_NE(run.output.find("'" + icns::toString(slot.type) + "'"), std::string::npos) << run.output;

    const auto back = temp / "Back.iconset";
    run = testing::runProgram(GLYPHMILL_ICONUTIL, {"-c", "iconset", icon.string(), "-o", back.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Equal listings show that no slot was lost or added on the way back; the loop then compares
    // the pixels slot by slot.
    EXPECT_EQ(testing::listFolder(back), testing::listFolder(iconset));
    for (const icns::IconSlot& slot : icns::kIconSlots)
        EXPECT_EQ(image::decodePng(back / slot.filename), image::decodePng(iconset / slot.filename)) << slot.filename;
}

// Another writer stores 16, 32, 48 and 128 pixels as legacy RGB + mask pairs and 256 and 512 as
// JPEG 2000; every one of them comes back pixel for pixel, the 48 pixel pair is skipped.
TEST(Interop, UnpacksLegacyAndJpeg2000ElementsOfAnotherWriter)
{
    testing::TempFolder temp;
    const auto source = temp / "source.png";
    testing::writeFile(source, image::encodePng(drawing()));
    // png2icns takes the file to write as its first argument and the pictures after it.
    std::vector<std::string> pngs = {(temp / "other.icns").string()};
    for (const int side : {16, 32, 48, 128, 256, 512}) {
        const auto png = temp / ("p" + std::to_string(side) + ".png");
        const auto run = testing::runProgram(GLYPHMILL_SIPS, {"-z", std::to_string(side), std::to_string(side),
                                                              source.string(), "--out", png.string()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        pngs.push_back(png.string());
    }
    auto run = testing::runProgram(GLYPHMILL_PNG2ICNS, pngs);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The test means something only while the other writer still uses the legacy form. If it
    // stopped, the unpacking below could pass without reading a single legacy element, so the test
    // ends here instead.
    ASSERT_NE(run.output.find("'it32'"), std::string::npos) << "the other writer changed its forms: " << run.output;

    const auto back = temp / "Back.iconset";
    run = testing::runProgram(GLYPHMILL_ICONUTIL,
                              {"-c", "iconset", (temp / "other.icns").string(), "-o", back.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Six pictures went in and five come out: there is no slot for 48 pixels, and leaving that
    // pair out is not an error.
    EXPECT_EQ(testing::listFolder(back),
              (std::vector<std::string>{"icon_128x128.png", "icon_16x16.png", "icon_256x256.png", "icon_32x32.png",
                                        "icon_512x512.png"}));
    // The 48 pixel picture is absent from this list because nothing came back to compare it with.
    // The others must match exactly, which also shows that the writer's JPEG 2000 form lost
    // nothing.
    for (const int side : {16, 32, 128, 256, 512}) {
        const std::string name = "icon_" + std::to_string(side) + "x" + std::to_string(side) + ".png";
        EXPECT_EQ(image::decodePng(back / name), image::decodePng(temp / ("p" + std::to_string(side) + ".png")))
            << name;
    }
}

}  // namespace
}  // namespace glyphmill
