#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace glyphmill::image {

// The whole file, or at most `limit` bytes of its start. Throws ImageError(cannotOpen).
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file,
                                        std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace glyphmill::image
