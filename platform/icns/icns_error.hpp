#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace glyphmill::icns {

enum class IcnsErrorCode {
    notIcns,     // the bytes do not start like an icon file
    damaged,     // the container's lengths or table of contents do not hold together
    tooLarge,    // the container would be longer than its length field can give
    badElement,  // an element's data is not the picture its type calls for
    notAFolder,  // the iconset is no folder that can be read
    unreadable,  // an iconset file cannot be read, or is no regular file
    wrongSize,   // an iconset file's picture is not the size its name calls for
    noIcons,     // nothing to pack, or nothing to unpack
};

// Every failure of the container layer: a code, and a one-line text naming the file and the
// fault.
class IcnsError : public std::runtime_error {
public:
    IcnsError(IcnsErrorCode code, const std::filesystem::path& file, const std::string& fault);
    IcnsErrorCode code() const noexcept { return code_; }

private:
    IcnsErrorCode code_;
};

}  // namespace glyphmill::icns
