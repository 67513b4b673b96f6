#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace glyphmill::testing {

// The file's bytes, whole; empty when it cannot be read.
std::string fileContent(const std::filesystem::path& file);

// Up to `count` of the file's first bytes.
std::string leadingBytes(const std::filesystem::path& file, std::size_t count);

}  // namespace glyphmill::testing
