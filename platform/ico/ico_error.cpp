/*
 * Gives each error code a phrase and builds the exception's text from the file, that phrase and
 * the detail. The phrases are predicates without a subject, since errorSentence receives the file
 * separately.
 */
#include "ico_error.hpp"

#include "platform/image/image_error.hpp"

namespace glyphmill::ico {

const char* describe(IcoErrorCode code)
{
    switch (code) {
    case IcoErrorCode::notIcon: return "is not an icon file";
    case IcoErrorCode::badDirectory: return "has a damaged directory";
    case IcoErrorCode::badBitmap: return "holds a bitmap that cannot be decoded";
    case IcoErrorCode::badPng: return "holds a PNG picture that cannot be decoded";
    case IcoErrorCode::wrongSize: return "is not of the size its place calls for";
    case IcoErrorCode::tooLarge: return "would be too large for an icon file";
    case IcoErrorCode::missingFile: return "cannot be taken into the icon";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new code has no phrase.
    return "failed";
}

IcoError::IcoError(IcoErrorCode code, const std::filesystem::path& file, const std::string& detail)
    : std::runtime_error(image::errorSentence(file, "the icon file", describe(code), detail)), code_(code)
{
}

}  // namespace glyphmill::ico
