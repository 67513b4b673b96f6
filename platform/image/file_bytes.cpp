#include "file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image_error.hpp"

namespace glyphmill::image {
namespace {

struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file, std::size_t limit)
{
    // Opened without blocking and then required to be a regular file, so a named pipe or a device
    // dropped under a picture's name is refused at once instead of hanging the reader.
    const FileDescriptor input{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (input.fd < 0)
        throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));
    struct stat status {};
    if (::fstat(input.fd, &status) != 0)
        throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw ImageError(ImageErrorCode::cannotOpen, file,
                         S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size), limit)));
    std::uint8_t chunk[1 << 16];
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
        const ssize_t got = ::read(input.fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

}  // namespace glyphmill::image
