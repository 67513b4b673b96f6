// Opens the sizes sheet of a made icon over a real window on the display it is given, saves what
// the screen shows and checks that the sheet sits where a person expects it and shows every size:
// over its window, within the screen, and never scrolling sideways; with --whole, with no scroll
// bar at all. Run by sheet_screenshots.py under virtual displays of several sizes and scales.
// usage: glyphmill-sheet-on-screen [--whole] SCREENSHOT.png
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/icon_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/sizes_sheet.hpp"

using namespace glyphmill;
using window::views::SizesSheet;
using window::views::SizeTile;

namespace {

int failures = 0;

void check(bool holds, const std::string& what)
{
    if (!holds) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++failures;
    }
}

std::string text(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

void checkSheet(const SizesSheet& sheet, const QWidget& window, bool whole)
{
    check(sheet.isVisible() && sheet.isWindow(), "the sheet is a window of its own, shown");
    check(sheet.windowModality() == Qt::WindowModal, "window-modal");
    check(sheet.windowHandle() && sheet.windowHandle()->transientParent() == window.windowHandle(),
          "transient for the main window");
    // Placed where a person looks for it, wherever their window fits the screen at all.
    const QRect screen = window.screen()->availableGeometry();
    if (screen.contains(window.frameGeometry())) {
        const QRect frame = sheet.frameGeometry();
        check(screen.contains(frame), "within the screen " + text(screen) + ": " + text(frame));
        // Centred over the window, as far as the screen lets it be.
        const QPoint offCentre = sheet.geometry().center() - window.geometry().center();
        const bool pushed = frame.left() == screen.left() || frame.right() == screen.right() ||
                            frame.top() == screen.top() || frame.bottom() == screen.bottom();
        check(offCentre.manhattanLength() <= 2 || pushed,
              "centred over the window " + text(window.geometry()) + ": " + text(sheet.geometry()));
    }

    const QScrollArea* scroll = sheet.scrollArea();
    check(scroll != nullptr, "the tiles' area");
    if (!scroll)
        return;
    check(!scroll->horizontalScrollBar()->isVisible(), "no horizontal scroll bar");
    check(scroll->horizontalScrollBar()->maximum() == 0, "nothing to scroll sideways");
    if (whole)
        check(!scroll->verticalScrollBar()->isVisible(), "no vertical scroll bar");
    const QList<SizeTile*> tiles = sheet.tiles();
    check(tiles.size() == 10, "ten sizes, " + std::to_string(tiles.size()) + " shown");
    const QRect viewport = scroll->viewport()->rect();
    for (const SizeTile* tile : tiles) {
        const QRect shown(tile->mapTo(scroll->viewport(), QPoint(0, 0)), tile->size());
        const std::string name = tile->accessibleName().toStdString();
        check(shown.left() >= 0 && shown.right() <= viewport.right(),
              name + " within the width " + text(viewport) + ": " + text(shown));
        if (whole)
            check(viewport.contains(shown), name + " in view " + text(viewport) + ": " + text(shown));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const bool whole = argc == 3 && std::string(argv[1]) == "--whole";
    if (argc != 2 && !whole) {
        std::fprintf(stderr, "usage: glyphmill-sheet-on-screen [--whole] SCREENSHOT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[argc - 1]);
    if (const int points = qEnvironmentVariableIntValue("GLYPHMILL_FONT_PT"); points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }

    testing::TempFolder folder;
    const std::filesystem::path icon = testing::writeFixtureIcon(folder / "logo.icns");
    testing::FakeDesktop fakes;
    app::GlyphmillApp glyphmill([&fakes](QWidget*) { return fakes.services(); });
    app::MainWindow* window = glyphmill.openWindow();
    testing::applyLook(*window->content()->state(), QStringLiteral("done"));
    window->content()->state()->setGeneratedICNSURL(icon);
    QTimer::singleShot(300, window, [window] {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        window->content()->actionBar()->sizesButton()->click();
    });
    QTimer::singleShot(1500, window, [&] {
        auto* sheet = window->findChild<SizesSheet*>();
        check(sheet != nullptr, "the sheet opened");
        if (sheet)
            checkSheet(*sheet, *window, whole);
        check(window->screen()->grabWindow(0).save(output, "PNG"), "screenshot saved");
        QApplication::exit(failures == 0 ? 0 : 1);
    });
    return QApplication::exec();
}
