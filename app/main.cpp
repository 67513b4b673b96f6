#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <variant>

#include "app/app_icon.hpp"
#include "app/command_line.hpp"
#include "app/glyphmill_app.hpp"
#include "app/headless_export.hpp"
#include "app/open_with.hpp"
#include "app/termination_signals.hpp"
#include "app/window_platform.hpp"
#include "platform/desktop/qt_translations.hpp"
#include "platform/desktop/settings_off_disk.hpp"
#include "window/texts.hpp"

namespace {

// Whether Qt could show a window at all. Without any display and no platform chosen Qt would
// abort; an explicit QT_QPA_PLATFORM (offscreen, vnc, ...) is the user's own choice.
bool displayReachable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

int runWindows(char* program, const std::vector<std::filesystem::path>& files)
{
    if (!displayReachable()) {
        std::cerr << "glyphmill: " << glyphmill::window::texts::noDisplay.toStdString() << '\n';
        return glyphmill::app::kExitFailure;
    }
    glyphmill::desktop::keepQtSettingsOffDisk();
    // Our arguments are already read; Qt sees none, so a file's name never passes for a Qt option.
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    const std::unique_ptr<QApplication> started = glyphmill::app::startWindowPlatform(qtArgc, qtArgv);
    QApplication& application = *started;
    QApplication::setApplicationName(glyphmill::window::texts::applicationName);
    QApplication::setDesktopFileName(QStringLiteral("glyphmill"));
    QApplication::setWindowIcon(glyphmill::app::appIcon());
    glyphmill::desktop::installQtTranslations(application);

    glyphmill::app::GlyphmillApp glyphmill;
    glyphmill::app::openWindows(glyphmill, files);
    QApplication::exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    namespace app = glyphmill::app;
    // Decided before any Qt object exists, so the headless export needs no display.
    const app::Command command = app::parseCommandLine({argv + 1, argv + argc});
    if (const auto* usage = std::get_if<app::UsageError>(&command)) {
        std::cerr << "glyphmill: " << usage->message << '\n' << app::usageText();
        return app::kExitUsage;
    }
    if (std::holds_alternative<app::ShowHelp>(command)) {
        std::cout << app::helpText() << std::flush;
        return std::cout ? app::kExitSuccess : app::kExitFailure;
    }
    if (std::holds_alternative<app::ShowVersion>(command)) {
        std::cout << app::versionText() << std::flush;
        return std::cout ? app::kExitSuccess : app::kExitFailure;
    }
    if (const auto* request = std::get_if<app::ExportIcons>(&command)) {
        // Asked to end, the export ends its tools and removes its folders before it exits.
        const app::TerminationSignals termination;
        return app::exportIcons(*request, std::cout, std::cerr, [&] { return termination.received(); });
    }
    return runWindows(argv[0], std::get<app::OpenWindows>(command).files);
}
