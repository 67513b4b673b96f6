#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/files/fault_seam.hpp"
#include "platform/files/replacement.hpp"
#include "platform/files/run_folder.hpp"
#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void put(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The items of one commit: files at the top and in a shared folder, one of whose folders the
// commit makes, and a folder last.
const fs::path kItems[] = {"a.icns", "t/16/apps/a.png", "t/32/apps/a.png", "a.iconset"};

void putOlder(const fs::path& destination)
{
    fs::remove_all(destination);
    put(destination / "a.icns", "older icon");
    put(destination / "t/16/apps/a.png", "older 16");
    put(destination / "t/16/apps/other.png", "another program's");
    put(destination / "a.iconset/old.png", "older");
}

std::string everything(const fs::path& destination)
{
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(destination))
        all += entry.path().lexically_relative(destination).string() +
               (entry.is_regular_file() ? "=" + testing::fileContent(entry.path()) : "") + "\n";
    return all;
}

// What the file system of the killed run lacked, and where it was killed.
bool gNoSwaps = false;
bool gNoLinks = false;
const char* gKilledAt = "";

// The run is killed (its process ends at once) when it is about to put `gKilledAt` in place.
int killingHook(Step step, const fs::path& path)
{
    if (step == Step::swap && gNoSwaps)
        return EINVAL;
    if (step == Step::link && gNoLinks)
        return EPERM;
    if (step == Step::rename && path.filename() == gKilledAt)
        ::_exit(0);
    return 0;
}

void commitKilledAt(const fs::path& destination, const char* item)
{
    gKilledAt = item;
    const pid_t child = ::fork();
    if (child == 0) {
        Replacement replacement(destination);
        for (const fs::path& name : kItems)
            if (name != "a.iconset")
                put(replacement.stagedPath(name), "new " + name.string());
        put(replacement.stagedPath("a.iconset") / "icon_16x16.png", "new");
        setFaultHook(killingHook);
        replacement.commit(kItems);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the commit was not cut short";
}

// A commit killed before its last item, with its first three in place, is settled by the sweep of
// the next run: undone where every older item it replaced is still at hand (swapped out, moved
// aside, or kept under a second name), so the folder it made goes too; finished where an older
// file was replaced on a file system that makes no second names, the only whole set left.
TEST(InterruptedCommit, IsUndoneWhereTheOlderItemsAreAtHandElseFinished)
{
    struct Case {
        const char* what;
        bool swaps;
        bool links;
        bool undone;
    };
    const Case cases[] = {
        {"swaps", true, true, true},
        {"no swaps", false, true, true},
        {"no swaps, no second names", false, false, false},
    };
    testing::TempFolder root;
    const fs::path destination = root / "dest";
    putOlder(destination);
    const std::string older = everything(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putOlder(destination);
        gNoSwaps = !c.swaps;
        gNoLinks = !c.links;
        commitKilledAt(destination, "a.iconset");
        EXPECT_EQ(testing::fileContent(destination / "a.icns"), "new a.icns") << "killed too early";

        removeStaleItems(destination, kHiddenPrefix);

        if (c.undone) {
            EXPECT_EQ(everything(destination), older);
        } else {
            EXPECT_EQ(testing::fileContent(destination / "a.icns"), "new a.icns");
            EXPECT_EQ(testing::fileContent(destination / "t/16/apps/a.png"), "new t/16/apps/a.png");
            EXPECT_EQ(testing::fileContent(destination / "t/32/apps/a.png"), "new t/32/apps/a.png");
            EXPECT_EQ(testing::fileContent(destination / "t/16/apps/other.png"), "another program's");
            EXPECT_EQ(testing::listFolder(destination / "a.iconset"), Names{"icon_16x16.png"});
        }
        EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset", "t"}));
    }
}

// A journal is followed only where it is ours and names items below the folder: one that names
// an item elsewhere, or that someone else could have written, is not acted on, and the hidden
// folder holding it stays as it is.
TEST(InterruptedCommit, AJournalThatCouldBeForgedIsNotFollowed)
{
    struct Case {
        const char* what;
        const char* item;
        mode_t mode;
    };
    const Case cases[] = {
        {"an item outside the folder", "..%2Fvictim", 0600},
        {"an absolute path", "%2Ftmp%2Fvictim", 0600},
        {"writable by others", "a.icns", 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder root;
        const fs::path destination = root / "dest";
        put(root / "victim", "not ours");
        put(destination / "a.icns", "mine");
        const fs::path hidden = createRunFolder(destination, kHiddenPrefix).path;  // its claim goes here
        put(hidden / "a.icns", "planted");
        put(hidden / "commit", std::string("glyphmill commit 1\nitem f 0000000000000000 1 ") + c.item + "\nready\n");
        ASSERT_EQ(::chmod((hidden / "commit").c_str(), c.mode), 0);

        removeStaleItems(destination, kHiddenPrefix);

        EXPECT_EQ(testing::fileContent(root / "victim"), "not ours");
        EXPECT_EQ(testing::fileContent(destination / "a.icns"), "mine");
        EXPECT_TRUE(fs::exists(hidden / "a.icns"));
    }
}

}  // namespace
}  // namespace glyphmill::files
