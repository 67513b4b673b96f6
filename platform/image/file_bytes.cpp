#include "file_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image_error.hpp"

namespace glyphmill::image {
namespace {

// Room is made a piece at a time, so a file that says it is larger than it turns out to be (or
// one that shrinks while read) never costs more memory than it really holds.
constexpr std::size_t kPiece = std::size_t{64} << 20;
// What is tried at a time past the size seen at opening, to notice a file that grew.
constexpr std::size_t kProbe = std::size_t{64} << 10;

// Fresh memory faulted in a page at a time costs several times what it costs to ask for all its
// pages at once, so the whole pages a read is about to fill are asked for together, where there
// are enough of them to be worth the call.
void populateForWriting(std::uint8_t* from, std::size_t count)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kFewestPages = 8;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + count) & ~(page - 1);
    if (end >= begin + kFewestPages * page)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)count;
#endif
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& file) : path_(file)
{
    // Opened without blocking and then required to be a regular file.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(errno));
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        ::close(fd_);
        throw ImageError(ImageErrorCode::cannotOpen, file, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        throw ImageError(ImageErrorCode::cannotOpen, file,
                         S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    size_ = static_cast<std::uintmax_t>(status.st_size);
}

InputFile::~InputFile()
{
    ::close(fd_);
}

void InputFile::readInto(std::vector<std::uint8_t>& out, std::size_t count)
{
    while (count > 0) {
        const std::uintmax_t left = size_ > position_ ? size_ - position_ : kProbe;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>({count, left, kPiece}));
        const std::size_t start = out.size();
        if (out.capacity() - start >= want)
            populateForWriting(out.data() + start, want);
        out.resize(start + want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd_, out.data() + start + got, want - got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int error = errno;
                out.resize(start + got);
                throw ImageError(ImageErrorCode::cannotOpen, path_, std::strerror(error));
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(start + got);
        position_ += got;
        count -= got;
        if (got < want)
            return;  // the end of the file
    }
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file, std::size_t limit)
{
    InputFile input(file);
    std::vector<std::uint8_t> bytes;
    input.readInto(bytes, limit);
    return bytes;
}

}  // namespace glyphmill::image
