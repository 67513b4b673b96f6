#pragma once

#include <functional>
#include <ostream>

#include "app/command_line.hpp"

namespace glyphmill::app {

// Makes one icon per picture, in the order given, with the same engine and rules as the window.
// Writes the path of every file made to `out`, one a line, and every failure, naming its
// picture, to `errors` in the words the window's alert would use. Returns the exit status:
// kExitSuccess, or kExitFailure when anything failed. Needs no display and nothing of Qt.
// `stoppedBy` (if any) tells the signal that asks the export to end, or 0: once it does, no
// further picture starts, the one under way ends as its tools are ended, without a message,
// and the status is 128 plus that signal's number.
int exportIcons(const ExportIcons& request, std::ostream& out, std::ostream& errors,
                const std::function<int()>& stoppedBy = {});

}  // namespace glyphmill::app
