#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/drawn_pictures.hpp"
#include "engine/icon_generator_error.hpp"
#include "engine/output_formats.hpp"
#include "engine/toolset.hpp"
#include "platform/image/picture.hpp"

namespace glyphmill::engine {

// Turns one 1024 x 1024 PNG into an .icns file through the two child programs. Holds no state.
class IconGenerator {
public:
    IconGenerator() = delete;

    struct Result {
        std::filesystem::path icnsURL;  // empty where no .icns was asked for
        std::optional<std::filesystem::path> iconsetURL;
        std::optional<std::filesystem::path> icoURL{};
        std::vector<std::filesystem::path> hicolorURLs{};  // ascending
        bool operator==(const Result&) const = default;
    };

    // The loaded picture on success; throws IconGeneratorError (invalidImage, invalidSize).
    static std::shared_ptr<const image::Picture> validateImage(const std::filesystem::path& at);

    // Synchronous; blocks until the last child process has ended. Throws IconGeneratorError,
    // files::FileError or std::filesystem::filesystem_error. An older <name>.icns or
    // <name>.iconset in the destination is only ever replaced by a complete successor, never lost
    // to a failure or a kill, and a failed run replaces neither.
    static Result generate(const std::filesystem::path& from, const std::filesystem::path& outputDirectory,
                           const std::string& outputName, bool keepIconset);
    static Result generate(const std::filesystem::path& from, const std::filesystem::path& outputDirectory,
                           const std::string& outputName, bool keepIconset, const Toolset& tools);
    // The same for every format asked for, all from one set of resizes and replaced together.
    // Every entry of a side in `drawn` that a format holds is that picture, pixel for pixel,
    // instead of a resize; each is read and checked before anything is made (see
    // readDrawnPicture), and sides no format holds are not looked at.
    static Result generate(const std::filesystem::path& from, const std::filesystem::path& outputDirectory,
                           const std::string& outputName, bool keepIconset, const OutputFormats& formats,
                           const Toolset& tools, const DrawnPictures& drawn = {});
};

}  // namespace glyphmill::engine
