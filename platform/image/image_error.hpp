#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace glyphmill::image {

enum class ImageErrorCode {
    cannotOpen,   // the file could not be opened or read
    notPng,       // the bytes do not start like a PNG file
    badHeader,    // the PNG signature is there but the header chunk is damaged
    corrupt,      // the body is truncated or damaged
    tooLarge,     // the picture is too large to hold in memory
    cannotWrite,  // the output could not be written
};

const char* describe(ImageErrorCode code);

// "<file or subject> <reason> (<detail>)": the one-line sentence of the image layer's failures,
// and of the formats built on it.
std::string errorSentence(const std::filesystem::path& file, const char* subject, const char* reason,
                          const std::string& detail);

// Every failure of the image layer: a code, and a one-line text naming the file and the reason.
class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrorCode code, const std::filesystem::path& file, const std::string& detail = {});
    ImageErrorCode code() const noexcept { return code_; }

private:
    ImageErrorCode code_;
};

}  // namespace glyphmill::image
