#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_error.hpp"

namespace glyphmill::files {

// How a tool tells the program that runs it which file failed and why, so that program can tell
// it in its own words and against its own name for the file: the tool exits with this status,
// and the last line of its standard error is fileErrorLine().
inline constexpr int kFileErrorStatus = 74;

// "file-error ACTION ERRNO PATH\n", the path's line breaks, other control bytes and "%" written
// as %XX. Empty for an error that is no system error on a path (a name too long).
std::string fileErrorLine(const FileError& error);

// The error the last line of `errorText` tells, when it is such a line.
std::optional<FileError> parseFileErrorLine(std::string_view errorText);

}  // namespace glyphmill::files
