/*
 * Packs folders of PNG files into icons with packIconFolder and reads the result back with
 * readIco. Each test fills a fresh temporary folder, mostly through writeSide, whose names come
 * from iconFileName just as the packer expects them. The successful cases check order, form and
 * pixels. The refusals reuse one folder for several faults in turn, so each fault is removed
 * before the next is set up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/ico/ico_error.hpp"
#include "platform/ico/ico_file.hpp"
#include "platform/ico/icon_folder.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/ico/ico_pictures.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::ico {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::variedPicture;

// The picture differs at every side, so an entry packed under the wrong side would not compare
// equal.
void writeSide(const std::filesystem::path& folder, std::uint32_t side)
{
    glyphmill::testing::writeFile(folder / iconFileName(side), image::encodePng(variedPicture(side)));
}

TEST(IconFolder, PacksEverySideAscendingWithBitmapsBelow256AndThePngAt256)
{
    glyphmill::testing::TempFolder temp;
    // Written out of order, with a file of no side among them.
    for (auto side = kIcoSides.rbegin(); side != kIcoSides.rend(); ++side)
        writeSide(temp.path(), *side);
    // 512 is not one of kIcoSides; if the packer took this file in, the entry count below would be
    // wrong.
    glyphmill::testing::writeSolidPng(temp / "icon_512x512.png", 512, 512, {1, 2, 3, 4});

    const Bytes icon = packIconFolder(temp.path());
    const std::vector<Entry> entries = readIco(icon, "App.ico");
    ASSERT_EQ(entries.size(), kIcoSides.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t side = kIcoSides[i];
        EXPECT_EQ(entries[i].form, side < 256 ? EntryForm::dib : EntryForm::png) << side;
        EXPECT_EQ(entries[i].bitCount, 32) << side;
        EXPECT_EQ(entries[i].directoryWidth, side);
        EXPECT_EQ(entries[i].picture, variedPicture(side)) << side;
    }
    // The 256 entry is the file itself, byte for byte.
    const Bytes png = glyphmill::testing::readFile(temp / iconFileName(256));
    EXPECT_NE(std::search(icon.begin(), icon.end(), png.begin(), png.end()), icon.end());
}

TEST(IconFolder, PacksTheSidesThereAre)
{
    glyphmill::testing::TempFolder temp;
    for (std::uint32_t side : {48u, 20u})
        writeSide(temp.path(), side);
    const std::vector<Entry> entries = readIco(packIconFolder(temp.path()), "App.ico");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].picture.width, 20u);
    EXPECT_EQ(entries[1].picture.width, 48u);
}

TEST(IconFolder, RefusesNamingTheFile)
{
    glyphmill::testing::TempFolder temp;
    // Gives the code of the refusal, or an empty optional when packing succeeds, which equals no
    // code and so fails the comparison. Only IcoError is caught; another exception ends the test
    // as a failure.
    const auto codeOf = [&](const std::filesystem::path& folder) {
        try {
            packIconFolder(folder);
        } catch (const IcoError& error) {
            return std::optional(error.code());
        }
        return std::optional<IcoErrorCode>();
    };
    EXPECT_EQ(codeOf(temp / "missing"), IcoErrorCode::missingFile);
    EXPECT_EQ(codeOf(temp.path()), IcoErrorCode::missingFile) << "an empty folder";

    // The name promises 24 pixels and the picture has 32.
    glyphmill::testing::writeSolidPng(temp / iconFileName(24), 32, 32, {0, 0, 0, 255});
    EXPECT_EQ(codeOf(temp.path()), IcoErrorCode::wrongSize);
    std::filesystem::remove(temp / iconFileName(24));

    std::filesystem::create_symlink(temp / "nowhere.png", temp / iconFileName(40));
    EXPECT_EQ(codeOf(temp.path()), IcoErrorCode::missingFile) << "a link that leads nowhere";
    // Deletes the link itself, without following it to its target.
    std::filesystem::remove(temp / iconFileName(40));

    // Proven to decode, though only its bytes go into the icon.
    glyphmill::testing::writeFile(temp / iconFileName(256),
                                  glyphmill::testing::withDamagedImageData(image::encodePng(variedPicture(256))));
    // Picture data that does not decode surfaces as ImageError and not IcoError, so codeOf would
    // not catch it. The message must still name the file at fault.
    try {
        packIconFolder(temp.path());
        FAIL() << "packed a damaged picture";
    } catch (const image::ImageError& error) {
        EXPECT_NE(std::string(error.what()).find(iconFileName(256)), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace glyphmill::ico
