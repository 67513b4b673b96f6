/*
 * Opens windows that share one services factory and gives each its own shortcuts for new window,
 * close and quit.
 */
#include "app/glyphmill_app.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>

#include "app/main_window.hpp"
#include "window/texts.hpp"

namespace glyphmill::app {

GlyphmillApp::GlyphmillApp() : GlyphmillApp(&desktop::DesktopServices::systemDefault) {}

GlyphmillApp::GlyphmillApp(window::ContentView::ServicesFactory services) : services_(std::move(services)) {}

MainWindow* GlyphmillApp::openWindow()
{
    // Not owned here: MainWindow deletes itself on close, so the returned pointer is good only
    // until then.
    auto* window = new MainWindow(services_);

    auto addCommand = [window](const QString& name, const QKeySequence& keys, auto&& run) {
        auto* action = new QAction(name, window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window is the connection's context and the action's parent, so both end with it.
        QObject::connect(action, &QAction::triggered, window, run);
        window->addAction(action);
    };
    // Captures this, so the application object must outlive its windows.
    addCommand(window::texts::newWindowCommand, QKeySequence(Qt::CTRL | Qt::Key_N), [this] { openWindow(); });
    addCommand(window::texts::closeWindowCommand, QKeySequence(Qt::CTRL | Qt::Key_W), [window] { window->close(); });
    addCommand(window::texts::quitCommand, QKeySequence(Qt::CTRL | Qt::Key_Q), [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    window->show();
    return window;
}

}  // namespace glyphmill::app
