#pragma once

#include <QTemporaryDir>

#include <filesystem>

namespace glyphmill::testing {

// A fresh folder removed with its contents when the value goes away.
class TempFolder {
public:
    TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    QTemporaryDir dir_;
    std::filesystem::path path_;
};

// Writes an opaque PNG of the given size; returns the path.
std::filesystem::path writePng(const std::filesystem::path& file, int width, int height);

}  // namespace glyphmill::testing
