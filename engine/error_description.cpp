/*
 * Turns an exception into text, trying the specific types before falling back to what(). The
 * pointer overload rethrows to recover the object, then hands it to the reference overload.
 */
#include <filesystem>
#include <string>

#include "engine/icon_generator_error.hpp"
#include "engine/texts.hpp"
#include "platform/files/file_error.hpp"

namespace glyphmill::engine {

std::string localizedDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const IconGeneratorError*>(&error))
        return own->errorDescription();
    if (const auto* file = dynamic_cast<const files::FileError*>(&error))
        return fileErrorText(*file);
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileSystemErrorText(*fileSystem);
    return error.what();
}

std::string localizedDescription(std::exception_ptr error)
{
    // Rethrowing a null pointer is undefined, so no error gives an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return localizedDescription(caught);
    } catch (...) {
        // Reached for thrown values not derived from std::exception, which have no what().
        return std::string(kUnknownErrorText);
    }
}

}  // namespace glyphmill::engine
