#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(FreshNames, AreThePrefixAndAnUpperCaseUuid)
{
    const std::string uuid = randomUuidString();
    EXPECT_TRUE(isFreshName(".glyphmill-" + uuid, ".glyphmill-"));
    EXPECT_TRUE(isFreshName("Glyphmill-" + uuid, "Glyphmill-"));
    for (const std::string& other : Names{"Glyphmill-" + uuid, ".glyphmill-older-" + uuid, ".glyphmill-XXXXXX",
                                          ".glyphmill-" + uuid + ".png", ".glyphmill-" + uuid.substr(1) + "a"})
        EXPECT_FALSE(isFreshName(other, ".glyphmill-")) << other;
    EXPECT_NE(randomUuidString(), uuid);
}

// A killed run's items are ours by name and nobody's by claim; a live run's are claimed.
TEST(RemoveStaleItems, RemovesOnlyUnclaimedItemsOfOurScheme)
{
    testing::TempFolder folder;
    const fs::path deadFolder = folder / (".glyphmill-" + randomUuidString());
    fs::create_directories(deadFolder / "a.iconset");
    std::ofstream(deadFolder / "a.icns") << "half";
    const fs::path deadFile = folder / (".glyphmill-" + randomUuidString());
    std::ofstream(deadFile) << "half";

    const ClaimedItem liveFolder = createClaimedFolder(folder.path(), ".glyphmill-", 0700);
    const ClaimedItem liveFile = createClaimedFile(folder.path());
    const Names others = {".glyphmill-older-" + randomUuidString(), "Glyphmill-" + randomUuidString(), "mine.icns"};
    for (const std::string& name : others)
        std::ofstream(folder / name) << "not ours to remove";
    const fs::path pipe = folder / (".glyphmill-" + randomUuidString());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    removeStaleItems(folder.path(), ".glyphmill-");

    EXPECT_FALSE(fs::exists(deadFolder));
    EXPECT_FALSE(fs::exists(deadFile));
    EXPECT_TRUE(fs::is_directory(liveFolder.path));
    EXPECT_TRUE(fs::is_regular_file(liveFile.path));
    EXPECT_TRUE(fs::exists(pipe));
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
}

TEST(RemoveStaleItems, AMissingFolderIsNoFailure)
{
    testing::TempFolder folder;
    EXPECT_NO_THROW(removeStaleItems(folder / "missing", ".glyphmill-"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(ClaimedItems, FolderHasTheAskedModeAndFilesTheUsualOne)
{
    testing::TempFolder folder;
    const ClaimedItem made = createClaimedFolder(folder.path(), "Glyphmill-", 0700);
    const ClaimedItem file = createClaimedFile(made.path);
    struct stat info {};
    ASSERT_EQ(::stat(made.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u & ~creationMask());
    ASSERT_EQ(::stat(file.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~creationMask());
    EXPECT_TRUE(isFreshName(made.path.filename().string(), "Glyphmill-"));
    EXPECT_TRUE(isFreshName(file.path.filename().string(), ".glyphmill-"));
}

}  // namespace
}  // namespace glyphmill::files
