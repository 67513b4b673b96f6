#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace glyphmill::app {

// The displays this environment names (QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY), as
// "NAME=value" joined for a reader; empty where none is set.
std::string displaysNamed();

// Starts Qt's application object on the display the environment names. Where Qt cannot open
// it (no server there, a platform plugin that does not load), Qt would print its own English
// lines and abort; this prints the one Spanish line that names what was tried and ends the
// process with the failure status instead. Qt's start-up messages are held back until the
// display is open, then passed on.
std::unique_ptr<QApplication> startWindowPlatform(int& argc, char** argv);

}  // namespace glyphmill::app
