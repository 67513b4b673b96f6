#pragma once

#include <filesystem>
#include <vector>

namespace glyphmill::app {

class GlyphmillApp;
class MainWindow;

// One window per file, each taking its picture in exactly as if it had been picked in the
// dialog (accepted with its preview and name, or refused with the alert); no file, one empty
// window. Relative paths are taken from the current folder. Returns the windows, in file order.
std::vector<MainWindow*> openWindows(GlyphmillApp& application, const std::vector<std::filesystem::path>& files);

}  // namespace glyphmill::app
