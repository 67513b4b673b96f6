/*
 * Runs Replacement on real folders: successors are staged through stagedPath or stageCopyOf, then
 * commit puts them at their targets under the destination. Several tests run twice, the second
 * time with the swap step failing with EINVAL, so that both ways of replacing an item must give
 * the same result. Faults go in through setFaultHook or a FaultPlan, set after staging where only
 * the commit should meet them. The checks then compare contents, exact listings and the path or
 * text of the error, after the Replacement is gone, so that what it leaves behind counts too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/icon_generator_error.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/replacement.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Overwrites a file that is already there. The parent folder must exist, since an ofstream makes
// none, so callers with deeper paths create the folders first.
void put(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Existing folders are accepted and missing parents are made, so this also brings back a
// destination that was just removed.
void makeFolderWith(const fs::path& folder, const std::string& file, const std::string& text)
{
    fs::create_directories(folder);
    put(folder / file, text);
}

// What stands at a target before the commit; the successor is always a file "a.icns" and a
// folder "a.iconset".
struct Older {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing: the destination
    // reaches them as an argument.
    void (*make)(const fs::path& destination);
};

// Other tests take the entry at index 1, the same kinds, as their starting state, so its place in
// the list must not change.
const Older kOlderItems[] = {
    {"nothing", [](const fs::path&) {}},
    {"same kinds",
     [](const fs::path& d) {
         put(d / "a.icns", "older icon");
         makeFolderWith(d / "a.iconset", "old.png", "older");
     }},
    {"dangling links",
     [](const fs::path& d) {
         // A link to nothing still takes up the name, though a check that follows links, such as
         // fs::exists, reports nothing there.
         fs::create_symlink("nowhere", d / "a.icns");
         fs::create_symlink("nowhere", d / "a.iconset");
     }},
};

// The order matters: the icon comes first, so a fault at "a.iconset" strikes when "a.icns" has
// already been replaced, which is what the tests of undoing and of taking turns rely on.
const fs::path kNames[] = {"a.icns", "a.iconset"};

// Uses both ways of staging: the file is written straight to its staged path, the folder is copied
// from the source. The targets keep their older items until the commit.
void stage(Replacement& replacement, const fs::path& source)
{
    put(replacement.stagedPath("a.icns"), "new icon");
    replacement.stageCopyOf(source, "a.iconset");
}

// Clears the hook on every way out of a scope, a throwing commit included. A hook left set would
// go on injecting faults into whatever runs next.
struct ScopeGuard {
    ~ScopeGuard() { setFaultHook(nullptr); }
};

// The source lies beside the destination, not in it, so a listing of the destination shows only
// the older items and what the Replacement put there. The source has a folder within it, so that
// copies are checked below the top level.
class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeFolderWith(source, "icon_16x16.png", "new");
        fs::create_directories(source / "deeper");
        put(source / "deeper" / "more.png", "more");
        fs::create_directory(destination);
    }
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from this one.
    testing::TempFolder root;
    const fs::path source = root / "work.iconset";
    const fs::path destination = root / "dest";
};

// Whatever stood at the targets, and whether or not the file system can swap two items.
TEST_F(ReplacementTest, CommitPutsEverySuccessorInPlaceOfAnyOlderItem)
{
    // Two ways of replacing times three older states make six commits, each on a destination built
    // from scratch.
    for (const bool swaps : {true, false}) {
        for (const Older& older : kOlderItems) {
            SCOPED_TRACE(std::string(older.what) + (swaps ? "" : ", without swaps"));
            fs::remove_all(destination);
            fs::create_directory(destination);
            older.make(destination);
            {
                // The block ends the Replacement before the checks, so the listing below also
                // covers what its destructor does with the staging folder.
                Replacement replacement(destination);
                stage(replacement, source);
                // The fault has to last until the commit returns, which a plan declared inside the
                // if would not. Being optional, it can be made conditionally yet live to the end
                // of the block.
                std::optional<testing::FaultPlan> noSwaps;
                if (!swaps)
                    noSwaps.emplace(Step::swap, EINVAL);
                replacement.commit(kNames);
            }
            EXPECT_EQ(testing::fileContent(destination / "a.icns"), "new icon");
            // No "old.png" here: the older folder is replaced as a whole, not merged with its
            // successor.
            EXPECT_EQ(testing::listFolder(destination / "a.iconset"), (Names{"deeper", "icon_16x16.png"}));
            EXPECT_EQ(testing::fileContent(destination / "a.iconset" / "deeper" / "more.png"), "more");
            EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
        }
    }
}

// A user's folder under the icon's name, or a file under the kept folder's, is not the older
// output but something else of theirs: refused, and nothing of it goes, with a swap or without.
TEST_F(ReplacementTest, RefusesAnItemOfAnotherKindAndKeepsIt)
{
    struct Case {
        const char* what;
        void (*make)(const fs::path& destination);
        // The one item the error must name. In the second case it is the later of the two, so the
        // icon ahead of it must also come through as it was.
        const char* refused;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder under the icon's name",
         [](const fs::path& d) {
             makeFolderWith(d / "a.icns" / "sub", "notes.txt", "mine");
             makeFolderWith(d / "a.iconset", "old.png", "older");
         },
         "a.icns", "es una carpeta"},
        {"a file under the kept folder's name",
         [](const fs::path& d) {
             put(d / "a.icns", "older icon");
             put(d / "a.iconset", "my notes");
         },
         "a.iconset", "no es una carpeta"},
        {"a pipe under the icon's name", [](const fs::path& d) { ::mkfifo((d / "a.icns").c_str(), 0600); }, "a.icns",
         "no es un archivo"},
    };
    for (const bool swaps : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (swaps ? "" : ", without swaps"));
            fs::remove_all(destination);
            fs::create_directory(destination);
            c.make(destination);
            // Lists each path, with its content if it is a regular file. The pipe must not be
            // read, since opening it would wait for a writer. Sorting is needed because directory
            // iteration has no fixed order.
            const auto before = [&] {
                std::vector<std::string> all;
                for (const auto& entry : fs::recursive_directory_iterator(destination))
                    all.push_back(entry.path().string() +
                                  (entry.is_regular_file() ? "=" + testing::fileContent(entry.path()) : ""));
                std::sort(all.begin(), all.end());
                return all;
            };
            const std::vector<std::string> was = before();
            try {
                // Made inside the try, so unwinding has destroyed it before the second snapshot is
                // taken, and a leftover of the staging would show as a difference.
                Replacement replacement(destination);
                stage(replacement, source);
                std::optional<testing::FaultPlan> noSwaps;
                if (!swaps)
                    noSwaps.emplace(Step::swap, EINVAL);
                replacement.commit(kNames);
                ADD_FAILURE() << "the commit succeeded";
            } catch (const FileError& error) {
                EXPECT_EQ(engine::localizedDescription(error), "No se ha podido reemplazar \u00AB" +
                                                                   (destination / c.refused).string() +
                                                                   "\u00BB: " + c.reason + ".");
            }
            EXPECT_EQ(before(), was);
        }
    }
}

// A replaced item passes its permissions on: an icon only its owner may read stays so.
TEST_F(ReplacementTest, TheSuccessorKeepsTheOlderItemsMode)
{
    for (const bool swaps : {true, false}) {
        SCOPED_TRACE(swaps ? "with swaps" : "without swaps");
        fs::remove_all(destination);
        fs::create_directory(destination);
        kOlderItems[1].make(destination);
        // Modes that new items would not get by themselves: under the common umask of 022 a new
        // file has 0644 and a new folder 0755, so 0600 and 0750 can only come from the older
        // items.
        ASSERT_EQ(::chmod((destination / "a.icns").c_str(), 0600), 0);
        ASSERT_EQ(::chmod((destination / "a.iconset").c_str(), 0750), 0);
        {
            Replacement replacement(destination);
            stage(replacement, source);
            std::optional<testing::FaultPlan> noSwaps;
            if (!swaps)
                noSwaps.emplace(Step::swap, EINVAL);
            replacement.commit(kNames);
        }
        struct stat info {};
        ASSERT_EQ(::stat((destination / "a.icns").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        ASSERT_EQ(::stat((destination / "a.iconset").c_str(), &info), 0);
        // Only the nine permission bits are compared for the folder, since a new folder can take
        // the set-group-ID bit from its parent.
        EXPECT_EQ(info.st_mode & 0777, 0750u);
        EXPECT_EQ(testing::fileContent(destination / "a.icns"), "new icon");
    }
}

// Renamed away while its successors are made: nothing is put into the folder now at its name or
// at the new one, the move is told as such, and the staging folder goes from where it is now.
TEST_F(ReplacementTest, AFolderMovedAwayIsToldAndClearedWhereItWent)
{
    kOlderItems[1].make(destination);
    const fs::path moved = root / "moved";
    try {
        Replacement replacement(destination);
        stage(replacement, source);
        fs::rename(destination, moved);
        // With another folder now at the old name, looking whether the path exists is not enough:
        // the commit has to notice that it is no longer the same folder.
        fs::create_directory(destination);
        replacement.commit(kNames);
        ADD_FAILURE() << "the commit succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(engine::localizedDescription(error),
                  "La carpeta \u00AB" + destination.string() +
                      "\u00BB se ha movido o eliminado mientras se trabajaba en ella.");
    }
    // The Replacement is gone by now, so this exact listing shows that its staging folder was
    // removed under the new name, where it had travelled with the destination.
    EXPECT_EQ(testing::listFolder(moved), (Names{"a.icns", "a.iconset"}));
    EXPECT_EQ(testing::fileContent(moved / "a.icns"), "older icon");
    EXPECT_TRUE(testing::listFolder(destination).empty());
}

// Two runs commit the same pair into one folder at once; the first is held up between its two
// items. The second waits for it, so the pair left is one run's, never a mix.
TEST_F(ReplacementTest, CommitsOfTheSamePairTakeTurns)
{
    // Static because the hooks capture nothing, and atomic because the two commits call the hook
    // from different threads.
    static std::atomic<int> iconsetRenames{0};
    static std::atomic<bool> firstHeldUp{false};
    iconsetRenames = 0;
    firstHeldUp = false;
    setFaultHook([](Step step, const fs::path& path) {
        // The counter is tested last, so it moves only for renames of "a.iconset". The first such
        // rename reads 0 and is held up; the next reads 1 and goes straight on.
        if (step == Step::rename && path.filename() == "a.iconset" && iconsetRenames++ == 0) {
            firstHeldUp = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return 0;
    });
    for (const bool swaps : {true, false}) {
        SCOPED_TRACE(swaps ? "with swaps" : "without swaps");
        // Both start afresh in each round. Otherwise the second round would hold nobody up and
        // would not wait for the first commit to get going.
        iconsetRenames = 0;
        firstHeldUp = false;
        Replacement first(destination);
        Replacement second(destination);
        // Each run writes its own word into both of its items, so an icon saying "first" beside a
        // folder made by "second" would give a mix away.
        for (auto [replacement, text] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
            put(replacement->stagedPath("a.icns"), text);
            fs::create_directory(replacement->stagedPath("a.iconset"));
            put(replacement->stagedPath("a.iconset") / "made.by", text);
        }
        // Takes the place of the hook set before the loop and stays for the rest of the test,
        // which is why the round without swaps has to come last.
        if (!swaps)
            setFaultHook([](Step step, const fs::path& path) {
                if (step == Step::swap)
                    return EINVAL;
                if (step == Step::rename && path.filename() == "a.iconset" && iconsetRenames++ == 0) {
                    firstHeldUp = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                return 0;
            });
        std::thread held([&] { first.commit(kNames); });
        // Starts the second commit only once the first is between its two items. Without this wait
        // the second could run first, and nothing would overlap.
        while (!firstHeldUp)
            std::this_thread::yield();
        second.commit(kNames);
        held.join();
        // Either run may be the one whose pair is left, so the two items are compared with each
        // other and not with a fixed word.
        EXPECT_EQ(testing::fileContent(destination / "a.icns"),
                  testing::fileContent(destination / "a.iconset" / "made.by"));
    }
    setFaultHook(nullptr);
}

// Staging alone must not touch the targets, and ending an uncommitted Replacement must take its
// staged items away.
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
        // Set after staging and limited to this name, so the icon goes into place normally and
        // only the folder's rename fails.
        testing::FaultPlan plan(Step::rename, EIO, "a.iconset");
        replacement.commit(kNames);
        ADD_FAILURE() << "the commit succeeded";
    } catch (const FileError& error) {
        // The error must name the target the user knows, not the staged path the item was coming
        // from.
        EXPECT_EQ(error.path(), destination / "a.iconset");
        EXPECT_EQ(error.action(), FileAction::replace);
    }
    EXPECT_EQ(testing::fileContent(destination / "a.icns"), "older icon");
    EXPECT_EQ(testing::listFolder(destination / "a.iconset"), Names{"old.png"});
    EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
}

// Items of a shared folder, named below it: only they are replaced, beside another program's
// file, in folders made where missing; without swaps the older files of equal names in
// different folders do not meet aside, so a failed commit puts each one back, and the folders
// it made go again.
TEST_F(ReplacementTest, NestedItemsReplaceOnlyTheirOwnFilesAndAllComeBackOnAFailure)
{
    // The icon is last, so its failure comes with all three nested files in place. "t/48" is not
    // in the destination beforehand, so the commit has to make that folder, and take it away again
    // if it fails.
    const fs::path kNested[] = {"t/16/apps/a.png", "t/32/apps/a.png", "t/48/apps/a.png", "a.icns"};
    const auto stageNested = [](Replacement& replacement) {
        for (const char* side : {"16", "32", "48"}) {
            fs::create_directories(replacement.stagedPath(fs::path("t") / side / "apps"));
            put(replacement.stagedPath(fs::path("t") / side / "apps" / "a.png"), std::string("new ") + side);
        }
        put(replacement.stagedPath("a.icns"), "new icon");
    };
    for (const bool swaps : {true, false}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(fails ? "failing" : "succeeding") + (swaps ? "" : ", without swaps"));
            fs::remove_all(destination);
            makeFolderWith(destination / "t" / "16" / "apps", "a.png", "old 16");
            put(destination / "t" / "16" / "apps" / "other.png", "another program's");
            makeFolderWith(destination / "t" / "32" / "apps", "a.png", "old 32");
            try {
                Replacement replacement(destination);
                stageNested(replacement);
                // One hook for both faults: no swaps where asked, the last item's rename fails.
                static bool noSwaps;
                static bool failLast;
                noSwaps = !swaps;
                failLast = fails;
                setFaultHook([](Step step, const fs::path& path) {
                    if (step == Step::swap && noSwaps)
                        return EINVAL;
                    if (step == Step::rename && failLast && path.filename() == "a.icns")
                        return EIO;
                    return 0;
                });
                // Declared after the Replacement and so destroyed before it: the hook is off again
                // by the time the Replacement cleans up.
                ScopeGuard unhook;
                replacement.commit(kNested);
                // Reached only when the commit returns, which is right only in a round without the
                // fault. The handler below checks the opposite.
                EXPECT_FALSE(fails) << "the commit succeeded";
            } catch (const FileError& error) {
                EXPECT_TRUE(fails) << error.what();
                EXPECT_EQ(error.path(), destination / "a.icns");
            }
            const auto at = [&](const char* side) {
                return testing::fileContent(destination / "t" / side / "apps" / "a.png");
            };
            EXPECT_EQ(testing::fileContent(destination / "t" / "16" / "apps" / "other.png"), "another program's");
            // There was no icon beforehand, so after a failure only "t" may be left.
            EXPECT_EQ(testing::listFolder(destination), fails ? Names{"t"} : (Names{"a.icns", "t"}));
            if (fails) {
                EXPECT_EQ(at("16"), "old 16");
                EXPECT_EQ(at("32"), "old 32");
                // "48" is absent: the folder made for the third file went with it.
                EXPECT_EQ(testing::listFolder(destination / "t"), (Names{"16", "32"}));
            } else {
                EXPECT_EQ(at("16"), "new 16");
                EXPECT_EQ(at("32"), "new 32");
                EXPECT_EQ(at("48"), "new 48");
            }
        }
    }
}

// A file or a link standing at the name of a folder a nested item lies in is refused and kept.
TEST_F(ReplacementTest, RefusesAFileOrALinkWhereANestedItemsFolderIs)
{
    const fs::path kNested[] = {"t/16/apps/a.png"};
    const auto makeFile = [](const fs::path& d) { put(d / "t", "my notes"); };
    const auto makeLink = [](const fs::path& d) {
        // The link leads to a folder that already holds "16/apps", so following it would work and
        // put the file in there. The refusal must therefore come from its being a link.
        fs::create_directories(d / "elsewhere" / "16" / "apps");
        fs::create_symlink("elsewhere", d / "t");
    };
    // Each lambda has a type of its own. The unary plus turns both into the same function pointer
    // type, so they can stand in one list.
    for (const auto make : {+makeFile, +makeLink}) {
        fs::remove_all(destination);
        fs::create_directory(destination);
        make(destination);
        try {
            Replacement replacement(destination);
            fs::create_directories(replacement.stagedPath("t/16/apps"));
            put(replacement.stagedPath("t/16/apps/a.png"), "new");
            replacement.commit(kNested);
            ADD_FAILURE() << "the commit succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(engine::localizedDescription(error), "No se ha podido reemplazar \u00AB" +
                                                               (destination / "t").string() +
                                                               "\u00BB: no es una carpeta.");
        }
        EXPECT_FALSE(fs::exists(destination / "elsewhere" / "16" / "apps" / "a.png"));
        // The link is tested as a link because is_regular_file would follow it to a folder and say
        // no.
        EXPECT_TRUE(fs::is_symlink(destination / "t") || fs::is_regular_file(destination / "t"));
    }
}

// A full disk while the folder is copied is told against the folder the user asked for, when a
// file of it is copied as when one reached through a link is.
TEST_F(ReplacementTest, FullDiskWhileStagingNamesTheTargetAndChangesNothing)
{
    put(root / "elsewhere.png", "reached through a link");
    // The file behind the link lies outside the source, so the copy has to read it through the
    // link.
    fs::create_symlink(root / "elsewhere.png", source / "linked.png");
    kOlderItems[1].make(destination);
    const std::pair<Step, const char*> fullAt[] = {{Step::write, "more.png"}, {Step::write, "linked.png"}};
    for (const auto& [step, file] : fullAt) {
        SCOPED_TRACE(file);
        try {
            Replacement replacement(destination);
            put(replacement.stagedPath("a.icns"), "new icon");
            // Names one file, so the copy breaks off at that file. The error must still name the
            // whole kept folder at its target, neither the file nor its staged path.
            testing::FaultPlan plan(step, ENOSPC, file);
            replacement.stageCopyOf(source, "a.iconset");
            ADD_FAILURE() << "the copy succeeded";
        } catch (const FileError& error) {
            EXPECT_TRUE(error.isDiskFull());
            EXPECT_EQ(engine::localizedDescription(error), "No queda espacio en el disco para guardar \u00AB" +
                                                               (destination / "a.iconset").string() + "\u00BB.");
        }
        EXPECT_EQ(testing::fileContent(destination / "a.icns"), "older icon");
        EXPECT_EQ(testing::listFolder(destination), (Names{"a.icns", "a.iconset"}));
    }
}

TEST_F(ReplacementTest, CopyRefusesWhatItCannotFollow)
{
    // A link with nothing behind it has no content to copy. The copy must fail rather than leave
    // the file out without a word.
    fs::create_symlink("nowhere", source / "dangling.png");
    Replacement replacement(destination);
    EXPECT_THROW(replacement.stageCopyOf(source, "a.iconset"), FileError);
}

TEST_F(ReplacementTest, MissingFolderIsToldAsTheFolder)
{
    try {
        // The constructor itself must throw, and the error must carry the folder that was asked
        // for, not some name below it.
        Replacement replacement(root / "missing");
        FAIL() << "made a staging folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), root / "missing");
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

}  // namespace
}  // namespace glyphmill::files
