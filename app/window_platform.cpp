/*
 * Creates the QApplication while a temporary message handler stores what Qt says, then reinstates
 * the former handler and replays the stored messages through it in order. A fatal message in that
 * span ends the process inside the handler, with one line on stderr that lists the display
 * variables.
 */
#include "app/window_platform.hpp"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/command_line.hpp"
#include "window/texts.hpp"

namespace glyphmill::app {

namespace {

// The category is copied into a string because the context's pointers need not outlive the handler
// call. File, line and function are dropped, so the replay passes null for them.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::vector<HeldMessage>& heldMessages()
{
    static std::vector<HeldMessage> messages;
    return messages;
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        heldMessages().push_back({type, context.category ? context.category : "", text});
        return;
    }
    // Qt gave up on every platform it tried; it would abort right after this returns.
    const std::string line = "glyphmill: " + window::texts::displayNotOpened(displaysNamed()).toStdString() + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers while QApplication is half built, and need not
    // flush stdio, hence the fflush before it.
    std::_Exit(kExitFailure);
}

}  // namespace

std::string displaysNamed()
{
    std::string named;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        if (!named.empty())
            named += ", ";
        named += std::string(name) + '=' + value;
    }
    return named;
}

std::unique_ptr<QApplication> startWindowPlatform(int& argc, char** argv)
{
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    // Must come before the replay: with holdMessage still installed, qt_message_output would only
    // store each message again.
    qInstallMessageHandler(previous);
    // The display is open: what Qt said on the way is worth its usual place.
    for (const HeldMessage& message : std::exchange(heldMessages(), {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

}  // namespace glyphmill::app
