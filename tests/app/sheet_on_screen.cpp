// Opens the sizes sheet of a made icon over a real window on the display it is given, saves what
// the screen shows and checks that the sheet sits where a person expects it and shows every size:
// over its window, within the screen, and never scrolling sideways; with --whole, with no scroll
// bar at all. Run by sheet_screenshots.py under virtual displays of several sizes and scales.
// The icon is made by the window itself, and shot again with a size drawn by hand and on dark.
// usage: glyphmill-sheet-on-screen [--whole] SCREENSHOT.png
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>
#include <string>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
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

// Hands the file to `target` as a file manager's drop would.
bool dropFile(QWidget& target, const std::filesystem::path& file)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &dropped);
    return dropped.isAccepted();
}

void pause(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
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
    const QString stem = output.endsWith(QStringLiteral(".png")) ? output.chopped(4) : output;
    if (const int points = qEnvironmentVariableIntValue("GLYPHMILL_FONT_PT"); points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }

    // A real icon, made by the window with this build's tools, so a size can be drawn by hand.
    testing::TempFolder folder;
    const std::filesystem::path picture = testing::writePng(folder / "logo.png", 1024, 1024);
    const std::filesystem::path drawing = testing::writePng(folder / "dibujo32.png", 32, 32);
    testing::FakeDesktop fakes;
    fakes.destinationDialog->answers = {folder.path()};
    app::GlyphmillApp glyphmill([&fakes](QWidget*) { return fakes.services(); });
    app::MainWindow* window = glyphmill.openWindow();
    pause(300);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    window::state::WindowState& state = *window->content()->state();
    check(dropFile(*window->content()->dropArea(), picture), "the picture dropped on the window");
    check(testing::processEventsUntil([&] { return state.selectedURL().has_value(); }), "the picture taken in");
    window->content()->actionBar()->generateButton()->click();
    check(testing::processEventsUntil([&] { return state.generatedICNSURL().has_value(); }), "the icon made");
    pause(200);
    window->content()->actionBar()->sizesButton()->click();
    // Shown and placed by the window manager, however long a loaded machine takes to get there.
    SizesSheet* sheet = nullptr;
    check(testing::processEventsUntil([&] {
              sheet = window->findChild<SizesSheet*>();
              return sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed() &&
                     !sheet->frameGeometry().isEmpty();
          }),
          "the sheet opened");
    pause(300);
    const auto shoot = [&](const QString& name) {
        check(window->screen()->grabWindow(0).save(stem + name + QStringLiteral(".png"), "PNG"), "screenshot saved");
    };
    if (sheet) {
        checkSheet(*sheet, *window, whole);
        shoot(QString());
        // A size drawn by hand is marked on its tiles without taking room from the others.
        SizeTile* tile = sheet->tiles().value(1);
        check(tile && dropFile(*tile, drawing), "a drawing dropped on the second tile");
        check(testing::processEventsUntil([&] { return !sheet->isBusy(); }), "the icon made again");
        int marked = 0;
        for (const SizeTile* each : sheet->tiles())
            marked += each->entry().drawn ? 1 : 0;
        check(marked == 2, "both 32 pixel entries marked, " + std::to_string(marked) + " are");
        pause(300);
        checkSheet(*sheet, *window, whole);
        shoot(QStringLiteral("-drawn"));
        sheet->darkSwitch()->click();
        pause(300);
        shoot(QStringLiteral("-dark"));
    }
    return failures == 0 ? 0 : 1;
}
