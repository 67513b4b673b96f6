#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace glyphmill::files {

// What was being done to the path when it failed.
enum class FileAction {
    read,
    write,
    makeFolder,
    replace,
    remove,
    nameLength,  // the name does not fit the folders it must be made in
};

// Faults of an item that no errno value names.
enum class ItemFault {
    notAFolder = 1,  // a folder was to be replaced, and something else stands at its name
    notAFile,        // the same for a file
    folderMoved,     // a folder held open was moved or removed while it was worked in
};
std::error_code makeErrorCode(ItemFault fault);
bool isItemFault(const std::error_code& code, ItemFault fault);
// An errno value, of the generic or the system category.
bool isSystemCode(const std::error_code& code);

// Every failure of this library, as a code with its data: what was being done, to which path,
// and why. what() is one line for the tools' standard error; the sentences a user reads are
// made above this library, from the data alone.
class FileError : public std::runtime_error {
public:
    FileError(FileAction action, std::filesystem::path path, std::error_code code);
    // A name of `bytes` bytes where at most `limit` fit.
    static FileError nameTooLong(std::size_t bytes, std::size_t limit);
    // `folder` is no longer where it was when the work in it began.
    static FileError folderMoved(std::filesystem::path folder);

    FileAction action() const noexcept { return action_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    std::error_code code() const noexcept { return code_; }
    bool isDiskFull() const noexcept;

    // The same failure told against another path: the user's name for one of our hidden ones.
    FileError at(std::filesystem::path other) const;
    // The same failure of the temporary folder `path()`, told as keeping `item` from being made.
    FileError makingInTemporaryFolder(std::filesystem::path item) const;

    // The user's item a failure of the temporary folder kept from being made; empty otherwise.
    const std::filesystem::path& itemBeingMade() const noexcept { return item_; }

    // For nameLength: the name's length and the most that fits, in bytes.
    std::size_t nameBytes() const noexcept { return bytes_; }
    std::size_t nameLimit() const noexcept { return limit_; }

private:
    FileError(FileAction action, std::filesystem::path path, std::error_code code, std::size_t bytes,
              std::size_t limit);

    FileAction action_;
    std::filesystem::path path_;
    std::error_code code_;
    std::filesystem::path item_;
    std::size_t bytes_ = 0;
    std::size_t limit_ = 0;
};

// Throws FileError for the system error number `error`.
[[noreturn]] void fail(FileAction action, const std::filesystem::path& path, int error);

}  // namespace glyphmill::files
