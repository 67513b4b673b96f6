#include "file_bytes.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image_error.hpp"

namespace glyphmill::image {

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file, std::size_t limit)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!stream)
        throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));

    std::vector<std::uint8_t> bytes;
    std::error_code ignored;
    const auto size = std::filesystem::file_size(file, ignored);
    if (!ignored && size != static_cast<std::uintmax_t>(-1))
        bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));

    std::uint8_t chunk[1 << 16];
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
        const std::size_t got = std::fread(chunk, 1, want, stream.get());
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < want) {
            if (std::ferror(stream.get()))
                throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));
            break;
        }
    }
    return bytes;
}

}  // namespace glyphmill::image
