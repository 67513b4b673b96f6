#pragma once

#include <filesystem>
#include <string_view>

namespace glyphmill::files {

// Removes the leftovers of killed runs from `folder`: items named `prefix` and a fresh UUID
// (see isFreshName) that belong to this user and whose claim is free, so their maker is gone.
// Anything else, and anything it cannot prove stale, stays. Never fails.
void removeStaleItems(const std::filesystem::path& folder, std::string_view prefix) noexcept;

}  // namespace glyphmill::files
