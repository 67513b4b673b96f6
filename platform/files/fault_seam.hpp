#pragma once

#include <filesystem>

namespace glyphmill::files {

// The steps of this library that touch the disk.
// `swap` is the exchange of two items in one step, which some file systems lack; `link` gives
// a file a second name, which some file systems, and any two of them, cannot.
enum class Step { create, write, sync, rename, makeFolder, swap, link };

// A hook the tests install to make one step fail as the system would (a full disk, a
// read-only folder) without the means to make that happen for real. It is called before each
// step with the path the step acts on and returns 0, or an errno value the step then fails
// with. Process-wide; nullptr (the default) removes it.
using FaultHook = int (*)(Step step, const std::filesystem::path& path);
void setFaultHook(FaultHook hook) noexcept;

// 0, or the errno value the installed hook asks `step` on `path` to fail with.
int injectedFault(Step step, const std::filesystem::path& path) noexcept;

}  // namespace glyphmill::files
