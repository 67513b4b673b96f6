#include "window/state/derived.hpp"

#include "platform/desktop/path_text.hpp"

namespace glyphmill::window::state::derived {

bool alertShown(const WindowState& state)
{
    return state.errorMessage().has_value();
}

QString alertMessage(const WindowState& state)
{
    return state.errorMessage().value_or(QStringLiteral("Error desconocido"));
}

bool generateDisabled(const WindowState& state)
{
    if (!state.selectedURL())
        return true;
    return state.isGenerating();
}

bool generateBusy(const WindowState& state)
{
    return state.isGenerating();
}

std::optional<FileURL> revealTarget(const WindowState& state)
{
    return state.generatedICNSURL();
}

bool showsPreview(const WindowState& state)
{
    return state.previewImage() != nullptr;
}

QString titleLine(const WindowState& state)
{
    if (const auto& url = state.selectedURL())
        return desktop::qStringFromPath(url->filename());
    return QString::fromUtf8("Suelta aquí un PNG");
}

bool dropHighlighted(const WindowState& state)
{
    return state.isDropTargeted();
}

}  // namespace glyphmill::window::state::derived
