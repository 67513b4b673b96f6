// Shows one window in a chosen state and palette and saves what the screen shows, for looking
// at the window by eye. Not a test. Environment: GLYPHMILL_LOOK (empty, hovering, picture,
// busy, done, failed, long, path), GLYPHMILL_DARK=1 for a dark palette, GLYPHMILL_SIZE=WxH,
// GLYPHMILL_WINDOW=inactive to leave the window without the keys or =hovered to point at its
// window buttons, GLYPHMILL_FOCUS=generate to give the generate button the keyboard focus,
// GLYPHMILL_FONT_PT=11 for the desktop's application font size, GLYPHMILL_ICON=FILE.icns for the
// made icon of the "done" look and GLYPHMILL_OPEN=sizes to open its sizes sheet (saved apart
// as OUTPUT.sheet.png).
#include <QApplication>
#include <QEnterEvent>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "app/window_controls.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/sizes_sheet.hpp"

using namespace glyphmill;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: glyphmill-view-screenshot OUTPUT.png\n");
        return 2;
    }
    if (const int points = qEnvironmentVariableIntValue("GLYPHMILL_FONT_PT"); points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    if (qEnvironmentVariableIntValue("GLYPHMILL_DARK") == 1)
        QApplication::setPalette(testing::darkPalette());

    testing::FakeDesktop fakes;
    app::GlyphmillApp glyphmill([&fakes](QWidget*) { return fakes.services(); });
    app::MainWindow* window = glyphmill.openWindow();
    const QString size = qEnvironmentVariable("GLYPHMILL_SIZE");
    if (const auto parts = size.split('x'); parts.size() == 2)
        window->resize(parts[0].toInt(), parts[1].toInt());
    window->move(40, 40);
    testing::applyLook(*window->content()->state(), qEnvironmentVariable("GLYPHMILL_LOOK", "empty"));
    if (const QString icon = qEnvironmentVariable("GLYPHMILL_ICON"); !icon.isEmpty())
        window->content()->state()->setGeneratedICNSURL(std::filesystem::path(icon.toStdString()));
    if (qEnvironmentVariable("GLYPHMILL_OPEN") == "sizes")
        QTimer::singleShot(500, window, [window] { window->content()->actionBar()->sizesButton()->click(); });
    const QString windowState = qEnvironmentVariable("GLYPHMILL_WINDOW");
    if (windowState != "inactive")
        QTimer::singleShot(300, window, [window] {
            // A bare virtual display has no window manager to hand out the keys.
            window->activateWindow();
            QApplication::setActiveWindow(window);
        });
    if (qEnvironmentVariable("GLYPHMILL_FOCUS") == "generate")
        QTimer::singleShot(400, window, [window] {
            // As if reached by Tab: the ring shows for keyboard focus only.
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            window->content()->actionBar()->generateButton()->setFocus(Qt::TabFocusReason);
        });
    if (windowState == "hovered") {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(window->controls(), &enter);
    }

    const QString output = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(qEnvironmentVariable("GLYPHMILL_OPEN").isEmpty() ? 800 : 1500, [&] {
        const QPixmap shot = window->screen()->grabWindow(0);
        const bool saved = shot.save(output, "PNG");
        window->grab().save(output + ".window.png", "PNG");
        if (auto* sheet = window->findChild<window::views::SizesSheet*>())
            sheet->grab().save(output + ".sheet.png", "PNG");
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
