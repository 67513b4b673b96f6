#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files/run_folder.hpp"
#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "tests/support/file_contents.hpp"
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

// A run's folder left by a killed run: marked, and its claim gone with its maker.
fs::path deadRunFolder(const fs::path& folder)
{
    const fs::path path = createRunFolder(folder, ".glyphmill-").path;
    fs::create_directories(path / "a.iconset");
    std::ofstream(path / "a.icns") << "half";
    return path;
}

// A killed run's folders are ours by name and mark, and nobody's by claim; a live run's are
// claimed. Anything else named like ours is somebody's: a folder renamed so by another user
// who may write to the folder, a file, a mark that proves nothing.
TEST(RemoveStaleItems, RemovesOnlyWhatProvablyCameFromARun)
{
    testing::TempFolder folder;
    const fs::path dead = deadRunFolder(folder.path());
    const fs::path empty = folder / (".glyphmill-" + randomUuidString());
    fs::create_directory(empty);
    const fs::path onlyAMark = folder / (".glyphmill-" + randomUuidString());
    fs::create_directory(onlyAMark);
    std::ofstream(onlyAMark / ".glyphmill-run") << "";

    const ClaimedItem live = createRunFolder(folder.path(), ".glyphmill-");
    const auto userFolder = [&](const char* what) {
        const fs::path path = folder / (".glyphmill-" + randomUuidString());
        fs::create_directories(path / "sub");
        std::ofstream(path / "notes.txt") << what;
        return path;
    };
    const fs::path renamed = userFolder("renamed by someone else");
    const fs::path forged = userFolder("a mark with made-up text");
    fs::create_symlink("glyphmill run 1 0.000000000", forged / ".glyphmill-run");
    const fs::path borrowed = userFolder("a real mark of another folder moved in");
    const fs::path markSource = deadRunFolder(folder.path());
    fs::rename(markSource / ".glyphmill-run", borrowed / ".glyphmill-run");
    const fs::path file = folder / (".glyphmill-" + randomUuidString());
    std::ofstream(file) << "a file of mine";
    const Names others = {".glyphmill-older-" + randomUuidString(), "Glyphmill-" + randomUuidString(), "mine.icns"};
    for (const std::string& name : others)
        std::ofstream(folder / name) << "not ours to remove";
    const fs::path pipe = folder / (".glyphmill-" + randomUuidString());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    removeStaleItems(folder.path(), ".glyphmill-");

    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_FALSE(fs::exists(onlyAMark));
    EXPECT_TRUE(fs::is_directory(live.path));
    for (const fs::path& kept : {renamed, forged, borrowed}) {
        EXPECT_TRUE(fs::exists(kept / "notes.txt")) << kept;
        EXPECT_TRUE(fs::is_directory(kept / "sub")) << kept;
    }
    EXPECT_TRUE(fs::exists(markSource / "a.icns"));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::exists(pipe));
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
}

// A mark of another user's, made by them in a folder they gave our folder's name, proves
// nothing to us: only our own marks count.
TEST(RemoveStaleItems, AMarkOfAnotherUserProvesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to give a folder and its mark to another user";
    testing::TempFolder folder;
    const fs::path theirs = deadRunFolder(folder.path());
    const uid_t other = 4242;  // a user with no other file here
    ASSERT_EQ(::lchown((theirs / ".glyphmill-run").c_str(), other, static_cast<gid_t>(-1)), 0);

    removeStaleItems(folder.path(), ".glyphmill-");

    EXPECT_TRUE(fs::exists(theirs / "a.icns"));
}

// A run killed between the two renames that replace a folder where the file system cannot
// swap left the older folder aside and nothing under its name: it goes back, and an older item
// whose name is taken again is the one superseded.
TEST(RemoveStaleItems, PutsBackAnOlderItemWhoseNameIsMissing)
{
    testing::TempFolder folder;
    const fs::path dead = deadRunFolder(folder.path());
    fs::create_directories(dead / "older" / "a.iconset");
    std::ofstream(dead / "older" / "a.iconset" / "mine.png") << "older";
    std::ofstream(dead / "older" / "a.icns") << "superseded";
    std::ofstream(folder / "a.icns") << "new icon";

    removeStaleItems(folder.path(), ".glyphmill-");

    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(testing::listFolder(folder.path()), (Names{"a.icns", "a.iconset"}));
    EXPECT_EQ(testing::fileContent(folder / "a.iconset" / "mine.png"), "older");
    EXPECT_EQ(testing::fileContent(folder / "a.icns"), "new icon");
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
