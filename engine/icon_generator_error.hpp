#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace glyphmill::engine {

// The engine's own failures. Plain, immutable values that own their strings; thrown as
// exceptions. The description of each case is fixed Spanish text shown to the user as is.
class IconGeneratorError : public std::exception {
public:
    struct InvalidSize {
        std::int64_t width;
        std::int64_t height;
        bool operator==(const InvalidSize&) const = default;
    };
    struct CommandFailed {
        std::string command;
        std::string message;
        bool operator==(const CommandFailed&) const = default;
    };
    struct InvalidImage {
        bool operator==(const InvalidImage&) const = default;
    };
    struct OutputNotCreated {
        bool operator==(const OutputNotCreated&) const = default;
    };
    // A picture drawn by hand for the entries of `side` pixels that is no PNG that reads (width
    // and height 0) or measures width × height instead; `file` is its name as the user gave it.
    struct DrawingRefused {
        std::string file;
        std::uint32_t side;
        std::int64_t width;
        std::int64_t height;
        bool operator==(const DrawingRefused&) const = default;
    };
    using Case = std::variant<InvalidSize, CommandFailed, InvalidImage, OutputNotCreated, DrawingRefused>;

    static IconGeneratorError invalidSize(std::int64_t width, std::int64_t height);
    static IconGeneratorError commandFailed(std::string command, std::string message);
    static IconGeneratorError invalidImage();
    static IconGeneratorError outputNotCreated();
    static IconGeneratorError drawingInvalid(std::string file, std::uint32_t side);
    static IconGeneratorError drawingWrongSize(std::string file, std::uint32_t side, std::int64_t width,
                                               std::int64_t height);

    const Case& value() const noexcept { return value_; }
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const IconGeneratorError& other) const { return value_ == other.value_; }

private:
    explicit IconGeneratorError(Case value);
    Case value_;
    std::string description_;
};

// The text the window shows for any error the engine can throw: the fixed texts above for the
// engine's own errors, a sentence naming the path and the system's reason for file-system
// errors, and what() for anything else.
std::string localizedDescription(const std::exception& error);
std::string localizedDescription(std::exception_ptr error);

}  // namespace glyphmill::engine
