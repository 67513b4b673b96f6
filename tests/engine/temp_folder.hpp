#pragma once

#include <filesystem>

namespace glyphmill::testing {

// A fresh folder of its own under the system's temporary directory, removed with everything
// in it when this object goes away.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace glyphmill::testing
