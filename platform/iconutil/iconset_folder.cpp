#include "iconset_folder.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/image/atomic_file.hpp"
#include "platform/image/image_error.hpp"

namespace glyphmill::iconutil {
namespace {

using image::ImageError;
using image::ImageErrorCode;

// A temporary folder that is removed with its content unless it was moved into place.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& target)
    {
        const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
        // Short and independent of the target's name, so it fits wherever that name fits.
        std::string pattern = (parent / ".glyphmill-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw ImageError(ImageErrorCode::cannotWrite, target, std::strerror(errno));
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

void writeIconsetFolder(const std::filesystem::path& folder, std::span<const icns::IconFile> files)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(folder, error);
    const bool exists = std::filesystem::exists(status);
    if (exists && !std::filesystem::is_directory(std::filesystem::status(folder, error)))
        throw ImageError(ImageErrorCode::cannotWrite, folder, "exists and is not a folder");

    TemporaryFolder temporary(folder);
    for (const icns::IconFile& file : files)
        image::writeFileAtomically(temporary.path() / file.filename, file.png);

    if (!exists) {
        // mkdtemp makes the folder private; give it the mode any new folder would get.
        ::chmod(temporary.path().c_str(), static_cast<mode_t>(0777u & ~image::creationMask()));
        std::filesystem::rename(temporary.path(), folder, error);
        if (error)
            throw ImageError(ImageErrorCode::cannotWrite, folder, error.message());
        return;
    }
    for (const icns::IconFile& file : files) {
        std::filesystem::rename(temporary.path() / file.filename, folder / file.filename, error);
        if (error)
            throw ImageError(ImageErrorCode::cannotWrite, folder / file.filename, error.message());
    }
}

}  // namespace glyphmill::iconutil
