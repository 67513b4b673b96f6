#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace glyphmill::testing {

// A fresh folder under the system's temporary directory, removed with its content at the end.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
// Names of the entries of `folder`, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

}  // namespace glyphmill::testing
