/*
 * Makes each path absolute and normal before a new window loads it, and opens one empty window for
 * an empty list.
 */
#include "app/open_with.hpp"

#include <system_error>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"

namespace glyphmill::app {

std::vector<MainWindow*> openWindows(GlyphmillApp& application, const std::vector<std::filesystem::path>& files)
{
    if (files.empty())
        return {application.openWindow()};
    std::vector<MainWindow*> windows;
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (error)
            absolute = file;  // validation then refuses it with the usual alert
        MainWindow* window = application.openWindow();
        // Normalised by text alone: "/a/b/../c.png" becomes "/a/c.png" without a look at the disk.
        window->content()->loadImage(absolute.lexically_normal());
        windows.push_back(window);
    }
    return windows;
}

}  // namespace glyphmill::app
