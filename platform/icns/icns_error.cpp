/*
 * Joins the file's path and the fault into the text what() returns; an empty path, as piecesOf
 * passes, becomes a general wording.
 */
#include "icns_error.hpp"

namespace glyphmill::icns {
namespace {
std::string compose(const std::filesystem::path& file, const std::string& fault)
{
    return (file.empty() ? std::string{"the icon file"} : file.string()) + ": " + fault;
}
}  // namespace

IcnsError::IcnsError(IcnsErrorCode code, const std::filesystem::path& file, const std::string& fault)
    : std::runtime_error(compose(file, fault)), code_(code)
{
}

}  // namespace glyphmill::icns
