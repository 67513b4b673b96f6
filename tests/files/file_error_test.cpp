/*
 * Checks how a FileError is classified, worded and moved to another path. The errors are built
 * directly and no file system is touched, so the paths need not exist.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/file_error.hpp"

namespace glyphmill::files {
namespace {

std::error_code code(int value)
{
    return std::error_code(value, std::generic_category());
}

// EDQUOT, a used-up quota, counts as a full disk just as ENOSPC does. The other codes and
// folderMoved must not, since they are not about space.
TEST(FileError, OnlyNoSpaceAndQuotaAreAFullDisk)
{
    for (const int error : {ENOSPC, EDQUOT, EACCES, EROFS, EISDIR, ENOENT})
        EXPECT_EQ(FileError(FileAction::write, "/d/a b.icns", code(error)).isDiskFull(),
                  error == ENOSPC || error == EDQUOT)
            << error;
    EXPECT_FALSE(FileError::folderMoved("/d").isDiskFull());
}

TEST(FileError, ToolLineIsOneLineWithPathAndReason)
{
    const FileError error(FileAction::write, "/d/out.png", code(ENOSPC));
    EXPECT_EQ(std::string(error.what()), "/d/out.png cannot be written (" + code(ENOSPC).message() + ")");
}

// The path changes and the action and code stay. The text must be built anew for the new path, or
// the hidden folder's name would still show in it.
TEST(FileError, AtTellsTheSameFailureAgainstAnotherPath)
{
    const FileError hidden(FileAction::write, "/d/.glyphmill-X/icon.png", code(ENOSPC));
    const FileError told = hidden.at("/d/icon.png");
    EXPECT_EQ(told.path(), "/d/icon.png");
    EXPECT_EQ(told.code(), hidden.code());
    EXPECT_EQ(told.action(), hidden.action());
    EXPECT_EQ(std::string(told.what()).find(".glyphmill-"), std::string::npos);
}

TEST(FileError, NameTooLongKeepsTheLengths)
{
    const FileError error = FileError::nameTooLong(250, 247);
    EXPECT_EQ(error.action(), FileAction::nameLength);
    EXPECT_EQ(error.nameBytes(), 250u);
    EXPECT_EQ(error.nameLimit(), 247u);
    EXPECT_EQ(std::string(error.what()), "the name is too long (250 bytes, at most 247)");
}

}  // namespace
}  // namespace glyphmill::files
