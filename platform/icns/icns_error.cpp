#include "icns_error.hpp"

namespace glyphmill::icns {
namespace {
std::string compose(const std::filesystem::path& file, const std::string& fault)
{
    return (file.empty() ? std::string{"the icon file"} : file.string()) + ": " + fault;
}
}  // namespace

IcnsError::IcnsError(const std::filesystem::path& file, const std::string& fault)
    : std::runtime_error(compose(file, fault))
{
}

}  // namespace glyphmill::icns
