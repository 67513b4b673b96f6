#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace glyphmill::icns {

// Every failure of the container layer, with a one-line text naming the file and the fault.
class IcnsError : public std::runtime_error {
public:
    IcnsError(const std::filesystem::path& file, const std::string& fault);
};

}  // namespace glyphmill::icns
