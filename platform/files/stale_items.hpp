#pragma once

#include <filesystem>
#include <string_view>

namespace glyphmill::files {

// Removes the leftovers of killed runs from `folder`: folders named `prefix` and a fresh UUID
// (see isFreshName) that belong to this user, whose claim is free, so their maker is gone, and
// that carry the mark of the run that made them (see createRunFolder), or hold nothing. Before
// that, an older item such a folder kept aside (`older/NAME`) goes back to `folder` where NAME
// is missing there. Anything else, and anything it cannot prove a run's, stays: a folder given
// such a name by somebody else is never entered, nor is a file named so. Never fails.
void removeStaleItems(const std::filesystem::path& folder, std::string_view prefix) noexcept;

}  // namespace glyphmill::files
