#include "platform/files/temporary_names.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/files/fault_seam.hpp"
#include "platform/files/file_error.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

// A clash of two fresh UUIDs does not happen; a clash with a sweep can, a few times at most.
constexpr int kAttempts = 64;

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Makes an item under a fresh name in the folder open as `parentFd` (or AT_FDCWD for a path)
// and claims it, trying again under another name when a sweep by another run took the item
// before the claim held. `make` gets the name to pass to the *at calls.
template <typename Make>
ClaimedItem createClaimed(int parentFd, const fs::path& parent, std::string_view prefix, FileAction action, Make make)
{
    fs::path path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = std::string(prefix) + randomUuidString();
        path = parent / name;
        const std::string entry = parentFd == AT_FDCWD ? path.string() : name;
        int fd = -1;
        const int error = make(path, entry, fd);
        if (error == EEXIST)
            continue;
        if (error != 0)
            fail(action, path, error);
        UniqueFd held(fd);
        if (detail::claim(held.get(), parentFd, entry) == detail::Claim::lost)
            continue;  // the sweep removes it
        return {path, std::move(held)};
    }
    fail(action, path, EEXIST);
}

}  // namespace

std::string randomUuidString()
{
    // std::random_device draws from the operating system's entropy source here; one device per
    // call keeps the function free of shared state.
    std::random_device entropy;
    std::array<std::uint8_t, 16> bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = entropy();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isFreshName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + 36 || name.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view uuid = name.substr(prefix.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !isUpperHex(uuid[i]))
            return false;
    }
    return true;
}

namespace detail {

Claim claim(int fd, int parentFd, const std::string& name) noexcept
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Claim::lost : Claim::unsupported;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return Claim::lost;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? Claim::held : Claim::lost;
}

}  // namespace detail

ClaimedItem createClaimedFile(const fs::path& folder, std::string_view prefix)
{
    return createClaimed(AT_FDCWD, folder, prefix, FileAction::write,
                         [](const fs::path& path, const std::string& entry, int& fd) {
                             if (const int injected = injectedFault(Step::create, path))
                                 return injected;
                             fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                             return fd < 0 ? errno : 0;
                         });
}

ClaimedItem createClaimedFolder(const fs::path& parent, std::string_view prefix, mode_t mode)
{
    return createClaimedFolderAt(AT_FDCWD, parent, prefix, mode);
}

ClaimedItem createClaimedFolderAt(int parentFd, const fs::path& parent, std::string_view prefix, mode_t mode)
{
    return createClaimed(parentFd, parent, prefix, FileAction::makeFolder,
                         [parentFd, mode](const fs::path& path, const std::string& entry, int& fd) {
                             if (const int injected = injectedFault(Step::makeFolder, path))
                                 return injected;
                             if (::mkdirat(parentFd, entry.c_str(), mode) != 0)
                                 return errno;
                             fd = ::openat(parentFd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                             if (fd >= 0)
                                 return 0;
                             // Taken by a sweep already (or never ours to open): another name.
                             return errno == ENOENT ? EEXIST : errno;
                         });
}

std::size_t longestName(const fs::path& folder) noexcept
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

unsigned creationMask() noexcept
{
    // Setting the mask to read it back would change it for every thread for a moment, so a file
    // another thread makes meanwhile could come out writable by all; some systems tell it without.
    if (const std::optional<unsigned> mask = system::creationMaskWithoutSetting())
        return *mask;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

}  // namespace glyphmill::files
