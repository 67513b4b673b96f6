#pragma once

#include <string>
#include <vector>

namespace glyphmill::engine {

// Runs `executable` with `arguments` (no shell, no search path), standard input shared,
// standard output discarded, and blocks until it has ended. Throws
// IconGeneratorError::commandFailed with the child's standard error when it does not exit
// with status 0, or with the system's reason when it cannot be started. Safe to call from
// several threads at once: each child gets only its own three standard descriptors.
void runCommand(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace glyphmill::engine
