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

// The same with one of this process's descriptors handed to it as descriptor `as`, and
// `environment` ("NAME=value" each) added to this process's.
struct Handed {
    int fd = -1;
    int as = 3;
    std::vector<std::string> environment{};
};
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const Handed& handed);

// The number of lines a program wrote: its line feeds.
std::size_t lineCount(const std::string& output);

}  // namespace glyphmill::testing
