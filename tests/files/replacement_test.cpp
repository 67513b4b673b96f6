#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/file_error.hpp"
#include "platform/files/replacement.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void put(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

void makeFolderWith(const fs::path& folder, const std::string& file, const std::string& text)
{
    fs::create_directories(folder);
    put(folder / file, text);
}

// What stands at a target before the commit; the successor is always a file "a.icns" and a
// folder "a.iconset".
struct Older {
    const char* what;
    void (*make)(const fs::path& destination);
};

const Older kOlderItems[] = {
    {"nothing", [](const fs::path&) {}},
    {"same kinds",
     [](const fs::path& d) {
         put(d / "a.icns", "older icon");
         makeFolderWith(d / "a.iconset", "old.png", "older");
     }},
    {"swapped kinds",
     [](const fs::path& d) {
         makeFolderWith(d / "a.icns", "inside", "older");
         put(d / "a.iconset", "a file");
     }},
    {"dangling links",
     [](const fs::path& d) {
         fs::create_symlink("nowhere", d / "a.icns");
         fs::create_symlink("nowhere", d / "a.iconset");
     }},
};

const fs::path kNames[] = {"a.icns", "a.iconset"};

void stage(Replacement& replacement, const fs::path& source)
{
    put(replacement.stagedPath("a.icns"), "new icon");
    replacement.stageCopyOf(source, "a.iconset");
}

class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeFolderWith(source, "icon_16x16.png", "new");
        fs::create_directories(source / "deeper");
        put(source / "deeper" / "more.png", "more");
        fs::create_directory(destination);
    }
    testing::TempFolder root;
    const fs::path source = root / "work.iconset";
    const fs::path destination = root / "dest";
};

// Whatever stood at the targets, and whether or not the file system can swap two items.
TEST_F(ReplacementTest, CommitPutsEverySuccessorInPlaceOfAnyOlderItem)
{
    for (const bool swaps : {true, false}) {
        for (const Older& older : kOlderItems) {
            SCOPED_TRACE(std::string(older.what) + (swaps ? "" : ", without swaps"));
            fs::remove_all(destination);
            fs::create_directory(destination);
            older.make(destination);
            {
                Replacement replacement(destination);
                stage(replacement, source);
                std::optional<testing::FaultPlan> noSwaps;
                if (!swaps)
                    noSwaps.emplace(Step::swap, EINVAL);
                replacement.commit(kNames);
            }
            EXPECT_EQ(testing::fileContent(destination / "a.icns"), "new icon");
            EXPECT_EQ(testing::listFolder(destination / "a.iconset"), (Names{"deeper", "icon_16x16.png"}));
            EXPECT_EQ(testing::fileContent(destination / "a.iconset" / "deeper" / "more.png"), "more");
            EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
        }
    }
}

TEST_F(ReplacementTest, DroppedBeforeTheCommitReplacesNothing)
{
    kOlderItems[1].make(destination);
    {
        Replacement replacement(destination);
        stage(replacement, source);
    }
    EXPECT_EQ(testing::fileContent(destination / "a.icns"), "older icon");
    EXPECT_EQ(testing::listFolder(destination / "a.iconset"), Names{"old.png"});
    EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
}

// The second target cannot be replaced: the first is put back, so the run replaced nothing.
TEST_F(ReplacementTest, AFailedCommitPutsBackWhatItReplaced)
{
    kOlderItems[1].make(destination);
    try {
        Replacement replacement(destination);
        stage(replacement, source);
        testing::FaultPlan plan(Step::rename, EIO, "a.iconset");
        replacement.commit(kNames);
        ADD_FAILURE() << "the commit succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), destination / "a.iconset");
        EXPECT_EQ(error.action(), FileAction::replace);
    }
    EXPECT_EQ(testing::fileContent(destination / "a.icns"), "older icon");
    EXPECT_EQ(testing::listFolder(destination / "a.iconset"), Names{"old.png"});
    EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
}

// A full disk while the folder is copied is told against the folder the user asked for, when
// a file of it gets its second name as when one reached through a link is copied.
TEST_F(ReplacementTest, FullDiskWhileStagingNamesTheTargetAndChangesNothing)
{
    put(root / "elsewhere.png", "reached through a link");
    fs::create_symlink(root / "elsewhere.png", source / "linked.png");
    kOlderItems[1].make(destination);
    const std::pair<Step, const char*> fullAt[] = {{Step::link, "more.png"}, {Step::write, "linked.png"}};
    for (const auto& [step, file] : fullAt) {
        SCOPED_TRACE(file);
        try {
            Replacement replacement(destination);
            put(replacement.stagedPath("a.icns"), "new icon");
            testing::FaultPlan plan(step, ENOSPC, file);
            replacement.stageCopyOf(source, "a.iconset");
            ADD_FAILURE() << "the copy succeeded";
        } catch (const FileError& error) {
            EXPECT_TRUE(error.isDiskFull());
            EXPECT_EQ(error.windowText(), "No queda espacio en el disco para guardar \u00AB" +
                                              (destination / "a.iconset").string() + "\u00BB.");
        }
        EXPECT_EQ(testing::fileContent(destination / "a.icns"), "older icon");
        EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
    }
}

TEST_F(ReplacementTest, CopyRefusesWhatItCannotFollow)
{
    fs::create_symlink("nowhere", source / "dangling.png");
    Replacement replacement(destination);
    EXPECT_THROW(replacement.stageCopyOf(source, "a.iconset"), FileError);
}

TEST_F(ReplacementTest, MissingFolderIsToldAsTheFolder)
{
    try {
        Replacement replacement(root / "missing");
        FAIL() << "made a staging folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), root / "missing");
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

}  // namespace
}  // namespace glyphmill::files
