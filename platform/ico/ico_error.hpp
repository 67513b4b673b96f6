#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace glyphmill::ico {

enum class IcoErrorCode {
    notIcon,       // the bytes do not start like an icon file
    badDirectory,  // the directory lists no entry, or an entry outside the file
    badBitmap,     // a bitmap entry that cannot be decoded
    badPng,        // a PNG entry that cannot be decoded
    wrongSize,     // a picture of another size than its place calls for
    tooLarge,      // more than an icon file can hold
    missingFile,   // a picture the icon is to be made of cannot be taken
};

const char* describe(IcoErrorCode code);

// Every failure of the .ico layer: a code, and a one-line text naming the file and the fault.
class IcoError : public std::runtime_error {
public:
    IcoError(IcoErrorCode code, const std::filesystem::path& file, const std::string& detail = {});
    IcoErrorCode code() const noexcept { return code_; }

private:
    IcoErrorCode code_;
};

}  // namespace glyphmill::ico
