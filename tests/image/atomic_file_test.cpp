/*
 * Exercises writeFileAtomically on real folders: creating a file, replacing it, and failing to
 * write it. After each outcome the folder is listed, so a temporary file left behind would show up
 * as an extra name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/image/atomic_file.hpp"
#include "platform/image/image_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::image {
namespace {

const std::vector<std::uint8_t> kBytes = {1, 2, 3, 4, 5};

TEST(WriteFileAtomically, CreatesAndReplaces)
{
    testing::TempFolder folder;
    const auto file = folder / "out.png";
    writeFileAtomically(file, kBytes);
    EXPECT_EQ(testing::readFile(file), kBytes);
    const std::vector<std::uint8_t> other(100000, 9);
    writeFileAtomically(file, other);
    EXPECT_EQ(testing::readFile(file), other);
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"out.png"});

    // A finished file must have the permissions of an ordinarily created one: with a creation mask
    // of 022 that is 0644.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~creationMask());
}

TEST(WriteFileAtomically, FailureNamesTheFileAndLeavesNothing)
{
    testing::TempFolder folder;
    std::filesystem::create_directory(folder / "taken");
    testing::writeFile(folder / "taken" / "keep", kBytes);
    // One target has no parent folder, the other is itself a folder with a file in it, which must
    // survive the attempt.
    for (const auto& target : {folder / "missing" / "out.png", folder / "taken"}) {
        try {
            writeFileAtomically(target, kBytes);
            FAIL() << "wrote " << target;
        } catch (const ImageError& error) {
            EXPECT_EQ(error.code(), ImageErrorCode::cannotWrite);
            EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(testing::readFile(folder / "taken" / "keep"), kBytes);
}

}  // namespace
}  // namespace glyphmill::image
