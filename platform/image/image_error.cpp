#include "image_error.hpp"

namespace glyphmill::image {

const char* describe(ImageErrorCode code)
{
    switch (code) {
    case ImageErrorCode::cannotOpen: return "cannot be read";
    case ImageErrorCode::notPng: return "is not a PNG file";
    case ImageErrorCode::badHeader: return "has a damaged PNG header";
    case ImageErrorCode::corrupt: return "is a truncated or damaged PNG file";
    case ImageErrorCode::tooLarge: return "is too large to decode";
    case ImageErrorCode::cannotWrite: return "cannot be written";
    }
    return "failed";
}

namespace {
std::string compose(ImageErrorCode code, const std::filesystem::path& file, const std::string& detail)
{
    std::string text = file.empty() ? std::string{"the picture"} : file.string();
    text += ' ';
    text += describe(code);
    if (!detail.empty()) {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}
}  // namespace

ImageError::ImageError(ImageErrorCode code, const std::filesystem::path& file, const std::string& detail)
    : std::runtime_error(compose(code, file, detail)), code_(code)
{
}

}  // namespace glyphmill::image
