#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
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

// The copy holds the same bytes under the same names whichever way each file got there. A file
// of the folder shares its data with the original where a second name can be made; one reached
// through a link never does, since the link's target may be anybody's file.
TEST_F(FolderCopy, HoldsTheSameFilesSharedOnlyWhereThatIsSafe)
{
    struct Case {
        const char* what;
        std::optional<int> linkError;  // what making a second name fails with
        bool shared;
    };
    const Case cases[] = {
        {"one file system", std::nullopt, true},
        {"two file systems", EXDEV, false},
        {"no second names on this file system", EPERM, false},
        {"too many names for the file", EMLINK, false},
    };
    fs::create_symlink(elsewhere, from / "linked.png");
    for (int i = 0; i < 70; ++i)
        put(from / ("many" + std::to_string(i) + ".png"), "file " + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(to);
        {
            std::optional<testing::FaultPlan> plan;
            if (c.linkError)
                plan.emplace(Step::link, *c.linkError);
            copyFolder(from, to);
        }
        for (const auto& entry : fs::recursive_directory_iterator(from)) {
            if (fs::is_directory(entry.path()))
                continue;
            const fs::path copy = to / entry.path().lexically_relative(from);
            SCOPED_TRACE(copy.string());
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
            EXPECT_EQ(testing::fileContent(copy), testing::fileContent(entry.path()));
            const bool sharedHere = inodeOf(copy) == inodeOf(entry.path());
            EXPECT_EQ(sharedHere, c.shared && !fs::is_symlink(entry.path()));
        }
        EXPECT_NE(inodeOf(to / "linked.png"), inodeOf(elsewhere));
    }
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

TEST_F(FolderCopy, ASecondNameThatCannotBeMadeForLackOfSpaceFailsTheCopy)
{
    try {
        testing::FaultPlan plan(Step::link, ENOSPC, "more.png");
        copyFolder(from, to);
        ADD_FAILURE() << "the copy succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), to / "deeper" / "more.png");
        EXPECT_TRUE(error.isDiskFull());
    }
}

}  // namespace
}  // namespace glyphmill::files
