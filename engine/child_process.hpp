#pragma once

#include <sys/types.h>

namespace glyphmill::engine {

// Starts `executable` (no search path) with `argv` and the environment `envp`, its
// standard output and error on `outputFd` and `errorFd`, standard input shared, no other
// descriptor of this process, every signal at its default and none blocked, whatever the
// calling thread had set up. On Linux the child is also killed when the thread that started it
// ends, so no tool outlives a generation whose process was killed. Returns 0 with the child's
// process id in `child`, or the reason (an errno value) it could not be started, a failed exec
// included. Where `handedFd` is one of this process's descriptors above the standard three, the
// child has it too, on kHandedDescriptor.
inline constexpr int kHandedDescriptor = 3;
int startChild(const char* executable, char* const argv[], char* const envp[], int outputFd, int errorFd,
               pid_t& child, int handedFd = -1);

}  // namespace glyphmill::engine
