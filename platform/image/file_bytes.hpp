#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace glyphmill::image {

// A regular file open for reading. Anything else under the name (a named pipe, a device, a folder)
// is refused at once rather than read, so it can never block the reader.
class InputFile {
public:
    // Throws ImageError(cannotOpen) naming `file`.
    explicit InputFile(const std::filesystem::path& file);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Appends the next `count` bytes to `out`, or as many as the file still has. Throws
    // ImageError(cannotOpen). Never makes room for more than the file holds.
    void readInto(std::vector<std::uint8_t>& out, std::size_t count);

    // The size the file had when opened.
    std::uintmax_t sizeAtOpening() const { return size_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    std::uintmax_t position_ = 0;
};

// The whole file, or at most `limit` bytes of its start. Throws ImageError(cannotOpen).
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file,
                                        std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace glyphmill::image
