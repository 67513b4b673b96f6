#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace glyphmill::testing {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string output;
    std::string errors;
};

// Runs `program` with `arguments` (no shell) and waits for it, collecting both streams.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The number of lines a program wrote: its line feeds.
std::size_t lineCount(const std::string& output);

}  // namespace glyphmill::testing
