#include "window/actions/icon_sizes.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "window/texts.hpp"

namespace glyphmill::window::actions {

IconSizesReading readIconSizes(const desktop::FilePath& icon)
{
    try {
        return {engine::readIconSizes(icon), {}};
    } catch (const std::exception&) {
        // The reader's own words are for the tools' users; the window says it in its language,
        // with the place to look.
        std::error_code error;
        const bool gone = !std::filesystem::exists(icon, error) && !error;
        return {{},
                (gone ? texts::sizesMissingPrefix : texts::sizesUnreadablePrefix) + desktop::qStringFromPath(icon)};
    }
}

}  // namespace glyphmill::window::actions
