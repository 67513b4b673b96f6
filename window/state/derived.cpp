/*
 * Computes display values afresh from the window state on every call, so callers must ask again
 * after a change signal.
 */
#include "window/state/derived.hpp"

#include "platform/desktop/path_text.hpp"
#include "window/texts.hpp"

namespace glyphmill::window::state::derived {

QString alertMessage(const WindowState& state)
{
    // A present but empty message is returned as it is.
    return state.errorMessage().value_or(texts::unknownError);
}

bool generateDisabled(const WindowState& state)
{
    if (!state.selectedURL())
        return true;
    return state.isGenerating();
}

QString titleLine(const WindowState& state)
{
    if (const auto& url = state.selectedURL())
        return desktop::qStringFromPath(url->filename());
    return texts::noPictureTitle;
}

}  // namespace glyphmill::window::state::derived
