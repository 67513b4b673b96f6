#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_error.hpp"

// Every text the engine hands to a user, in Spanish, each written once: the layers below it tell
// their failures as codes with their data, and their sentences are made here.
namespace glyphmill::engine {

// For a failure that brings no words of its own (a tool's unreadable message, an unknown error).
extern const std::string_view kUnknownErrorText;
extern const std::string_view kInvalidImageText;
extern const std::string_view kOutputNotCreatedText;

std::string invalidSizeText(std::int64_t width, std::int64_t height);
// A picture drawn by hand for the entries of `side` pixels, refused; `file` is its name.
std::string drawingInvalidText(const std::string& file, std::uint32_t side);
std::string drawingWrongSizeText(const std::string& file, std::uint32_t side, std::int64_t width,
                                 std::int64_t height);
std::string commandFailedText(const std::string& command, const std::string& message);

// The sentence for a failure of the file layer, or of std::filesystem, made from its code and
// data: what was being done, to which path, and why.
std::string fileErrorText(const files::FileError& error);
std::string fileSystemErrorText(const std::filesystem::filesystem_error& error);

// The reason after the command line when a child program was ended by `signalNumber`.
std::string killedBySignalText(int signalNumber);

}  // namespace glyphmill::engine
