#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/files/file_error.hpp"
#include "platform/files/folder_copy.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

ino_t inodeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_ino;
}

class FolderCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(from / "deeper");
        put(from / "icon_16x16.png", "sixteen");
        put(from / "deeper" / "more.png", "more");
        put(elsewhere, "someone else's");
    }
    testing::TempFolder root;
    const fs::path from = root / "work.iconset";
    const fs::path to = root / "kept.iconset";
    const fs::path elsewhere = root / "elsewhere.png";
};

// The copy holds the same bytes under the same names, each a file of its own with one name, so
// changing one of them (its mode, its bytes) leaves the original as it was; a file reached through
// a link is copied as the file it reaches.
TEST_F(FolderCopy, EveryFileIsOneOfItsOwn)
{
    fs::create_symlink(elsewhere, from / "linked.png");
    for (int i = 0; i < 70; ++i)
        put(from / ("many" + std::to_string(i) + ".png"), "file " + std::to_string(i));
    copyFolder(from, to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (fs::is_directory(entry.path()))
            continue;
        const fs::path copy = to / entry.path().lexically_relative(from);
        SCOPED_TRACE(copy.string());
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
        EXPECT_EQ(testing::fileContent(copy), testing::fileContent(entry.path()));
        EXPECT_NE(inodeOf(copy), inodeOf(entry.path()));
        EXPECT_EQ(fs::hard_link_count(copy), 1u);
    }
    ASSERT_EQ(::chmod((to / "icon_16x16.png").c_str(), 0600), 0);
    put(to / "deeper" / "more.png", "changed");
    EXPECT_EQ(fs::status(from / "icon_16x16.png").permissions() & fs::perms::others_read, fs::perms::others_read);
    EXPECT_EQ(testing::fileContent(from / "deeper" / "more.png"), "more");
}

// Every file is flushed before the copy counts as made, a shared one as much as a copied one.
TEST_F(FolderCopy, FailedFlushOfAnyFileFailsTheCopyNamingThatFile)
{
    fs::create_symlink(elsewhere, from / "linked.png");
    for (const char* name : {"icon_16x16.png", "linked.png"}) {
        SCOPED_TRACE(name);
        fs::remove_all(to);
        try {
            testing::FaultPlan plan(Step::sync, EIO, name);
            copyFolder(from, to);
            ADD_FAILURE() << "the copy succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), to / name);
            EXPECT_EQ(error.action(), FileAction::write);
            EXPECT_EQ(error.code().value(), EIO);
        }
    }
}

TEST_F(FolderCopy, AFileThatCannotBeWrittenForLackOfSpaceFailsTheCopy)
{
    try {
        testing::FaultPlan plan(Step::write, ENOSPC, "more.png");
        copyFolder(from, to);
        ADD_FAILURE() << "the copy succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), to / "deeper" / "more.png");
        EXPECT_TRUE(error.isDiskFull());
    }
}

}  // namespace
}  // namespace glyphmill::files
