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
std::string commandFailedText(const std::string& command, const std::string& message);

// A failed file operation, naming the items involved (none, one or two) and the reason.
std::string fileOperationFailedText(const std::optional<std::string>& first, const std::optional<std::string>& second,
                                    std::string_view reason);

// The wording of the reasons a user meets in practice, by errno value; nothing for the rarer ones.
std::optional<std::string_view> reasonText(int errorNumber);

}  // namespace glyphmill::engine
