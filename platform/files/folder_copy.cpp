#include "platform/files/folder_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/atomic_write.hpp"
#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/unique_fd.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

void copyFile(const fs::path& from, const fs::path& to)
{
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        fail(FileAction::read, from, errno);
    if (const int injected = injectedFault(Step::create, to))
        fail(FileAction::write, to, injected);
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out)
        fail(FileAction::write, to, errno);

    std::vector<std::uint8_t> buffer(1 << 18);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(FileAction::read, from, errno);
        }
        if (got == 0)
            break;
        if (const int error = detail::writeAll(out.get(), {buffer.data(), static_cast<std::size_t>(got)}, to))
            fail(FileAction::write, to, error);
    }
    if (const int error = detail::syncFile(out.get(), to))
        fail(FileAction::write, to, error);
}

}  // namespace

void copyFolder(const fs::path& from, const fs::path& to)
{
    if (const int injected = injectedFault(Step::makeFolder, to))
        fail(FileAction::makeFolder, to, injected);
    if (::mkdir(to.c_str(), 0777) != 0)
        fail(FileAction::makeFolder, to, errno);

    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error)
        fail(FileAction::read, from, error.value());
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path source = entries->path();
        const fs::path copy = to / source.filename();
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0)
            fail(FileAction::read, source, errno);
        if (S_ISDIR(info.st_mode))
            copyFolder(source, copy);
        else if (S_ISREG(info.st_mode))
            copyFile(source, copy);
        else
            fail(FileAction::read, source, EINVAL);
    }
    if (error)
        fail(FileAction::read, from, error.value());
    syncFolder(to);
}

}  // namespace glyphmill::files
