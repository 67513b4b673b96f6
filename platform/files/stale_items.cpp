#include "platform/files/stale_items.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/files/temporary_names.hpp"
#include "platform/files/unique_fd.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

void removeIfStale(const fs::path& item) noexcept
{
    // Never through a link, never blocking on a pipe someone named like ours.
    UniqueFd fd(::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid() ||
        !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return;
    if (detail::claim(fd.get(), item) != detail::Claim::held)
        return;
    // Holding the claim keeps a maker that has just made the item from taking it as its own.
    std::error_code ignored;
    fs::remove_all(item, ignored);
}

}  // namespace

void removeStaleItems(const fs::path& folder, std::string_view prefix) noexcept
{
    try {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (isFreshName(name, prefix))
                removeIfStale(it->path());
        }
    } catch (...) {
        // Out of memory while listing: the leftovers wait for the next run.
    }
}

}  // namespace glyphmill::files
