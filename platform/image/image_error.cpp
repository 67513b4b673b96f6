/*
 * Builds the one-line text that an ImageError carries. The constructor turns the code into a
 * phrase with describe, and errorSentence joins it to the file and the detail.
 */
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
    // Reached only by a value outside the enumerators above.
    return "failed";
}

std::string errorSentence(const std::filesystem::path& file, const char* subject, const char* reason,
                          const std::string& detail)
{
    // For "a.png" and a detail of "no image data", a corrupt file gives "a.png is a truncated or
    // damaged PNG file (no image data)". Without a path, the subject opens the sentence.
    std::string text = file.empty() ? std::string{subject} : file.string();
    text += ' ';
    text += reason;
    if (!detail.empty()) {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}

ImageError::ImageError(ImageErrorCode code, const std::filesystem::path& file, const std::string& detail)
    : std::runtime_error(errorSentence(file, "the picture", describe(code), detail)), code_(code)
{
}

}  // namespace glyphmill::image
