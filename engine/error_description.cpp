#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/icon_generator_error.hpp"
#include "engine/texts.hpp"

namespace glyphmill::engine {
namespace {

// Anything without a Spanish wording keeps the system's own.
std::string reasonFor(const std::error_code& code)
{
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        if (const auto text = reasonText(code.value()))
            return std::string(*text);
    return code.message();
}

std::optional<std::string> named(const std::filesystem::path& path)
{
    return path.empty() ? std::nullopt : std::optional(path.string());
}

}  // namespace

std::string localizedDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const IconGeneratorError*>(&error))
        return *own->errorDescription();
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileOperationFailedText(named(fileSystem->path1()), named(fileSystem->path2()),
                                       reasonFor(fileSystem->code()));
    return error.what();
}

std::string localizedDescription(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return localizedDescription(caught);
    } catch (...) {
        return std::string(kUnknownErrorText);
    }
}

}  // namespace glyphmill::engine
