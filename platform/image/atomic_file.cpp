/*
 * Replaces a file by way of a temporary one beside it. TemporaryFile holds the descriptor and the
 * name, and its destructor undoes whatever has not been given up yet. writeFileAtomically must
 * write, set the mode, close, rename and release in that order: a throw before the release gets
 * the temporary file unlinked.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "image_error.hpp"

namespace glyphmill::image {
namespace {

// Owns a temporary file until it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        // Short and independent of the target's name, so it fits wherever that name fits.
        std::string pattern = (folder / ".glyphmill-XXXXXX").string();
        // mkstemp writes the chosen name over the X's, so it needs a buffer it may change.
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0)
            throw ImageError(ImageErrorCode::cannotWrite, target, std::strerror(errno));
        path_ = pattern;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    int close()
    {
        const int result = ::close(fd_);
        // Cleared even when close failed, so the destructor cannot close the same number twice.
        fd_ = -1;
        return result;
    }
    // After the rename the temporary name no longer exists; an empty path tells the destructor to
    // unlink nothing.
    void release() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

unsigned creationMask()
{
    // umask returns the old mask only while setting a new one, hence the second call to put it
    // back. With a mask of 022, the 0666 used below becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

void writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    TemporaryFile temporary(file);
    const auto fail = [&](int error) { throw ImageError(ImageErrorCode::cannotWrite, file, std::strerror(error)); };

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(temporary.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // write may take fewer bytes than asked, so the next round starts after those it took.
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; give it the mode any newly created file would get.
    if (::fchmod(temporary.fd(), static_cast<mode_t>(0666u & ~creationMask())) != 0)
        fail(errno);
    // Some write errors surface only at close, so it is checked while the old file is still in
    // place.
    if (temporary.close() != 0)
        fail(errno);
    if (::rename(temporary.path().c_str(), file.c_str()) != 0)
        fail(errno);
    temporary.release();
}

}  // namespace glyphmill::image
