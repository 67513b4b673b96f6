#pragma once

#include <QString>

#include <optional>

#include "window/state/window_state.hpp"

// The conditions the views evaluate from the state, in one place.
namespace glyphmill::window::state::derived {

bool alertShown(const WindowState& state);
QString alertMessage(const WindowState& state);  // errorMessage, or "Error desconocido"
bool generateDisabled(const WindowState& state);
bool generateBusy(const WindowState& state);
std::optional<FileURL> revealTarget(const WindowState& state);  // present: the reveal button exists
bool showsPreview(const WindowState& state);
QString titleLine(const WindowState& state);  // file name, or "Suelta aquí un PNG"
bool dropHighlighted(const WindowState& state);

}  // namespace glyphmill::window::state::derived
