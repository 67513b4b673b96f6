#pragma once

#include <QString>

#include "window/state/window_state.hpp"

// The conditions the views evaluate from more than a field's bare value, in one place.
namespace glyphmill::window::state::derived {

// errorMessage, or "Error desconocido" while it is absent.
QString alertMessage(const WindowState& state);
// No picture taken, or a job running (not consulted without a picture).
bool generateDisabled(const WindowState& state);
// The taken file's name, or "Suelta aquí un PNG".
QString titleLine(const WindowState& state);

}  // namespace glyphmill::window::state::derived
