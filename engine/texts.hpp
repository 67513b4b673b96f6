#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every text the engine hands to a user, in Spanish, each written once.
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

// The reason after the command line when a child program was ended by `signalNumber`.
std::string killedBySignalText(int signalNumber);

}  // namespace glyphmill::engine
