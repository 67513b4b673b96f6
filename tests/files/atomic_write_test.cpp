/*
 * Tests that a file is replaced as a whole or not at all. Most tests write through the one-call
 * function and then check both the target's bytes and the folder's listing, so a leftover
 * temporary file fails them too. Planned faults make a chosen step fail with a chosen errno, which
 * shows what survives. The last two tests drive the pending file directly through write, flush and
 * commit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

const std::vector<std::uint8_t> kBytes = {1, 2, 3, 4, 5};
// Differs from kBytes in length and content, so a partly replaced file would equal neither.
const std::vector<std::uint8_t> kOlder = {9, 9, 9};

TEST(WriteFileAtomically, CreatesAndReplacesWithTheUsualMode)
{
    testing::TempFolder folder;
    const auto file = folder / "out.png";
    writeFileAtomically(file, kBytes);
    EXPECT_EQ(testing::readFile(file), kBytes);
    // Much longer than the first content, so the replacement also has to change the file's size.
    const std::vector<std::uint8_t> other(100000, 9);
    writeFileAtomically(file, other);
    EXPECT_EQ(testing::readFile(file), other);
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"out.png"});

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mode is that of a file created the ordinary way: with a mask of 022 it is 0644. A
    // temporary file from mkstemp would have 0600 and fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~creationMask());
}

TEST(WriteFileAtomically, FailureNamesTheFileAndLeavesNothing)
{
    testing::TempFolder folder;
    std::filesystem::create_directory(folder / "taken");
    testing::writeFile(folder / "taken" / "keep", kBytes);
    // Two targets that cannot be written: one whose parent folder does not exist, and one that is
    // itself a folder with something in it.
    for (const auto& target : {folder / "missing" / "out.png", folder / "taken"}) {
        try {
            writeFileAtomically(target, kBytes);
            FAIL() << "wrote " << target;
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), target);
            EXPECT_NE(std::string(error.what()).find(target.string() + " cannot be written ("), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"taken"});
    // The folder standing at the target path must keep its content, not be cleared to make room.
    EXPECT_EQ(testing::readFile(folder / "taken" / "keep"), kBytes);
}

// Whichever step the disk refuses, the older file stays whole, nothing hidden is left, and the
// error tells the target with the system's reason.
TEST(WriteFileAtomically, AFailingStepKeepsTheOlderFile)
{
    struct Case {
        Step step;
        int error;
    };
    // Pairs each step with an errno, and the same number must come back in the error's code.
    const Case cases[] = {{Step::create, ENOSPC}, {Step::write, ENOSPC}, {Step::sync, EIO}, {Step::rename, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        testing::TempFolder folder;
        const auto file = folder / "out.icns";
        testing::writeFile(file, kOlder);
        try {
            // Lives only inside the try block, so the plan is gone before the checks below read
            // the folder.
            testing::FaultPlan plan(c.step, c.error);
            writeFileAtomically(file, kBytes);
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), file);
            EXPECT_EQ(error.code().value(), c.error);
        }
        EXPECT_EQ(testing::readFile(file), kOlder);
        EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"out.icns"});
    }
}

// A work file is renamed into place whole but never flushed: a disk that fails every flush
// does not stop it, where it stops the durable write.
TEST(WriteFileAtomically, InMemoryIsWholeButNeverFlushed)
{
    testing::TempFolder folder;
    const auto file = folder / "icon_16x16.png";
    testing::writeFile(file, kOlder);
    // Stays in force for both writes. The durable one fails first, which proves that the fault is
    // active, so the success of the second shows that it made no flush.
    const testing::FaultPlan plan(Step::sync, EIO);
    EXPECT_THROW(writeFileAtomically(file, kBytes, Durability::onDisk), FileError);
    EXPECT_EQ(testing::readFile(file), kOlder);
    writeFileAtomically(file, kBytes, Durability::inMemory);
    EXPECT_EQ(testing::readFile(file), kBytes);
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"icon_16x16.png"});
}

TEST(PendingFile, ReplacesOnlyOnCommit)
{
    testing::TempFolder folder;
    const auto file = folder / "a.png";
    testing::writeFile(file, kOlder);
    {
        // Leaving this block without a commit must discard the pending content and remove its
        // hidden file.
        PendingFile pending(file);
        pending.write(kBytes);
        // Written bytes must not show under the real name before the commit.
        EXPECT_EQ(testing::readFile(file), kOlder);
        EXPECT_EQ(testing::listFolder(folder.path()).size(), 2u) << "the successor waits under a hidden name";
    }
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"a.png"});
    EXPECT_EQ(testing::readFile(file), kOlder);

    PendingFile pending(file);
    pending.write(kBytes);
    pending.commit();
    EXPECT_EQ(testing::readFile(file), kBytes);
    EXPECT_EQ(testing::listFolder(folder.path()), std::vector<std::string>{"a.png"});
}

// A flush already made is not made again by the commit, unless something was written after it:
// that must reach the disk before the name does.
TEST(PendingFile, CommitFlushesOnlyWhatTheLastFlushLeft)
{
    struct Case {
        const char* what;
        bool writeAfterFlush;
        int flushes;
    };
    for (const Case& c : {Case{"flushed last", false, 1}, Case{"written after the flush", true, 2}}) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        const auto file = folder / "a.icns";
        // Declared before the pending file, so it exists for all of that file's work and is
        // destroyed after it.
        const testing::FaultPlan counting(Step::sync, EIO, {}, 1000);
        PendingFile pending(file);
        pending.write(kBytes);
        pending.flush();
        if (c.writeAfterFlush)
            pending.write(kBytes);
        pending.commit();
        // In the first case the explicit flush is the only one, giving 1. In the second, the later
        // write makes the commit flush again, giving 2.
        EXPECT_EQ(counting.seen(), c.flushes);
    }
}

}  // namespace
}  // namespace glyphmill::files
