// Reading a made icon's pictures back from its file.
#include <gtest/gtest.h>

#include <string>

#include "engine/icon_sizes.hpp"
#include "platform/icns/icns_error.hpp"
#include "platform/image/image_error.hpp"
#include "tests/support/icon_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

// Order is by points, then by scale, so a 2x entry comes right before the next point size even
// where both have equal pixels: 16 at 2x and 32 at 1x are both 32 wide.
TEST(IconSizes, EveryPictureOfTheFileSmallestFirstEachWithItsOwnPixels)
{
    testing::TempFolder folder;
    const auto icon = testing::writeFixtureIcon(folder / "logo.icns");

    const std::vector<IconSize> sizes = readIconSizes(icon);

    const struct {
        std::uint32_t points, scale;
        const char* filename;
    } expected[] = {
        {16, 1, "icon_16x16.png"},       {16, 2, "icon_16x16@2x.png"},    {32, 1, "icon_32x32.png"},
        {32, 2, "icon_32x32@2x.png"},    {128, 1, "icon_128x128.png"},    {128, 2, "icon_128x128@2x.png"},
        {256, 1, "icon_256x256.png"},    {256, 2, "icon_256x256@2x.png"}, {512, 1, "icon_512x512.png"},
        {512, 2, "icon_512x512@2x.png"},
    };
    // A wrong count has to stop the test here, since the loop indexes the expected table by the
    // position in sizes.
    ASSERT_EQ(sizes.size(), std::size(expected));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(expected[i].filename);
        EXPECT_EQ(sizes[i].points, expected[i].points);
        EXPECT_EQ(sizes[i].scale, expected[i].scale);
        // Two entries of 32 and two of 256 and 512 pixels each: only the pixels tell them apart.
        EXPECT_TRUE(sizes[i].picture == testing::iconFixturePicture(expected[i].filename, sizes[i].pixels()));
    }
}

// The two refusals have different types: bytes that were read but are no icon raise IcnsError,
// while a file that is not there raises ImageError. A caller that handles only one of them misses
// the other.
TEST(IconSizes, AFileThatIsNoIconOrIsGoneIsRefused)
{
    testing::TempFolder folder;
    const std::vector<std::uint8_t> notAnIcon = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'};
    testing::writeFile(folder / "broken.icns", notAnIcon);
    EXPECT_THROW(readIconSizes(folder / "broken.icns"), icns::IcnsError);
    EXPECT_THROW(readIconSizes(folder / "gone.icns"), image::ImageError);
}

}  // namespace
}  // namespace glyphmill::engine
