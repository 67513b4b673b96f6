/*
 * Turns a failure into one exception that carries a ready text line and the data behind it. Errno
 * numbers come in through fail() and item faults through makeErrorCode(); the private constructor
 * then composes the line from action, path and code. The code's category keeps the two kinds
 * apart, so the tests here check it before the number.
 */
#include "platform/files/file_error.hpp"

#include <cerrno>
#include <utility>

namespace glyphmill::files {
namespace fs = std::filesystem;

bool isSystemCode(const std::error_code& code)
{
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

namespace {

class ItemFaultCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "glyphmill item"; }
    std::string message(int value) const override
    {
        switch (static_cast<ItemFault>(value)) {
        case ItemFault::notAFolder: return "Not a directory";
        case ItemFault::notAFile: return "Not a regular file";
        case ItemFault::folderMoved: return "Directory moved or removed while in use";
        }
        return "Unknown item fault";
    }
};

const ItemFaultCategory& itemFaults()
{
    // Categories compare by address, so this single instance is what lets two item fault codes be
    // equal.
    static const ItemFaultCategory category;
    return category;
}

}  // namespace

bool isItemFault(const std::error_code& code, ItemFault fault)
{
    // The number alone would not do: notAFolder is 1, which is EPERM in the generic category.
    return code.category() == itemFaults() && code.value() == static_cast<int>(fault);
}

namespace {

const char* toolVerb(FileAction action)
{
    switch (action) {
    case FileAction::read: return "cannot be read";
    case FileAction::write: return "cannot be written";
    case FileAction::makeFolder: return "cannot be created";
    case FileAction::replace: return "cannot be replaced";
    case FileAction::remove: return "cannot be removed";
    case FileAction::nameLength: return "is too long";
    }
    return "failed";
}

std::string toolLine(FileAction action, const fs::path& path, const std::error_code& code, std::size_t bytes,
                     std::size_t limit)
{
    // nameTooLong() passes an empty path, so the line gives sizes instead: 300 bytes where 255 fit
    // reads "the name is too long (300 bytes, at most 255)".
    if (action == FileAction::nameLength)
        return "the name is too long (" + std::to_string(bytes) + " bytes, at most " + std::to_string(limit) + ")";
    return path.string() + " " + toolVerb(action) + " (" + code.message() + ")";
}

}  // namespace

std::error_code makeErrorCode(ItemFault fault)
{
    return {static_cast<int>(fault), itemFaults()};
}

FileError::FileError(FileAction action, fs::path path, std::error_code code)
    : FileError(action, std::move(path), code, 0, 0)
{
}

// The base is built before the members, so toolLine still sees the whole path before path_ takes
// it over.
FileError::FileError(FileAction action, fs::path path, std::error_code code, std::size_t bytes, std::size_t limit)
    : std::runtime_error(toolLine(action, path, code, bytes, limit)), action_(action), path_(std::move(path)),
      code_(code), bytes_(bytes), limit_(limit)
{
}

FileError FileError::nameTooLong(std::size_t bytes, std::size_t limit)
{
    return FileError(FileAction::nameLength, {}, std::make_error_code(std::errc::filename_too_long), bytes, limit);
}

FileError FileError::folderMoved(fs::path folder)
{
    return FileError(FileAction::write, std::move(folder), makeErrorCode(ItemFault::folderMoved));
}

bool FileError::isDiskFull() const noexcept
{
    return isSystemCode(code_) && (code_.value() == ENOSPC || code_.value() == EDQUOT);
}

FileError FileError::at(fs::path other) const
{
    // Built anew instead of copied, so that what() names the other path; item_ is no constructor
    // argument and has to be carried over.
    FileError moved(action_, std::move(other), code_, bytes_, limit_);
    moved.item_ = item_;
    return moved;
}

FileError FileError::makingInTemporaryFolder(fs::path item) const
{
    // A plain copy, so what() and path() go on naming the temporary folder.
    FileError told = *this;
    told.item_ = std::move(item);
    return told;
}

void fail(FileAction action, const fs::path& path, int error)
{
    throw FileError(action, path, std::error_code(error, std::generic_category()));
}

}  // namespace glyphmill::files
