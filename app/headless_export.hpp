#pragma once

#include <ostream>

#include "app/command_line.hpp"

namespace glyphmill::app {

// Makes one icon per picture, in the order given, with the same engine and rules as the window.
// Writes the path of every file made to `out`, one a line, and every failure, naming its
// picture, to `errors` in the words the window's alert would use. Returns the exit status:
// kExitSuccess, or kExitFailure when anything failed. Needs no display and nothing of Qt.
int exportIcons(const ExportIcons& request, std::ostream& out, std::ostream& errors);

}  // namespace glyphmill::app
