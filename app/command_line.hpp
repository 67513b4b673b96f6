#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/drawn_pictures.hpp"

namespace glyphmill::app {

// `glyphmill [FILE…]`: one window per file, each with that picture taken in; none, one empty window.
struct OpenWindows {
    std::vector<std::filesystem::path> files;
    bool operator==(const OpenWindows&) const = default;
};

// Which files `--format` asks for: any of icns (the default), ico and hicolor.
struct ExportFormats {
    bool icns = true;
    bool ico = false;
    bool hicolor = false;
    bool operator==(const ExportFormats&) const = default;
};

// `glyphmill --output DIR [--name NAME] [--format LIST] [--keep-iconset] [--picture SIDE=FILE…]
// FILE.png…`: icons made without a window.
struct ExportIcons {
    std::filesystem::path outputDirectory;
    std::optional<std::string> name;  // absent: each picture's base name
    bool keepIconset = false;
    std::vector<std::filesystem::path> pictures;
    ExportFormats formats{};
    engine::DrawnPictures drawn{};  // sides drawn by hand, the same for every icon
    bool operator==(const ExportIcons&) const = default;
};

struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};

// What was wrong with the arguments, in one line for standard error.
struct UsageError {
    std::string message;
    bool operator==(const UsageError&) const = default;
};

using Command = std::variant<OpenWindows, ExportIcons, ShowHelp, ShowVersion, UsageError>;

// Reads the arguments after the program's name. Plain C++, so the headless path decides before
// anything of Qt exists.
Command parseCommandLine(const std::vector<std::string>& arguments);

// Exit statuses of the command line.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string usageText();    // the short usage line(s), ending in a line feed
std::string helpText();     // usage, options and examples
std::string versionText();  // "glyphmill <version>\n"

}  // namespace glyphmill::app
