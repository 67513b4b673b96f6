#pragma once

#include "window/content_view.hpp"

namespace glyphmill::app {

class MainWindow;

// The application: one kind of window, each with a fresh state, and the commands a desktop
// user expects of it (new window, close window, quit).
class GlyphmillApp {
public:
    GlyphmillApp();
    // With other desktop services for every window, e.g. fakes in tests.
    explicit GlyphmillApp(window::ContentView::ServicesFactory services);

    // Opens and shows one more window.
    MainWindow* openWindow();

private:
    window::ContentView::ServicesFactory services_;
};

}  // namespace glyphmill::app
