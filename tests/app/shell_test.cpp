// The application shell: the frameless window, its own window buttons, its minimum size and
// the application's commands.
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "app/window_controls.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/views/pixels.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/views/header_view.hpp"

namespace glyphmill::testing {
namespace {

class ShellTest : public ::testing::Test {
protected:
    // Kept ahead of the application, whose callback reads it whenever services are asked for; the
    // destructor body closes the windows while both members still exist.
    FakeDesktop fakes;
    app::GlyphmillApp glyphmill{[this](QWidget*) { return fakes.services(); }};

    ~ShellTest() override
    {
        QApplication::closeAllWindows();
        drainPostedEvents();
    }

    // Finds a command by its shortcut, so tests don't depend on the action's text. Gives null when
    // no action of the window has those keys, which callers assert against before triggering.
    static QAction* command(QWidget& window, const QKeySequence& keys)
    {
        for (QAction* action : window.actions())
            if (action->shortcut() == keys)
                return action;
        return nullptr;
    }
};

TEST_F(ShellTest, WindowIsFramelessWithContentToTheTopEdge)
{
    app::MainWindow* window = glyphmill.openWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The content fills the whole window rectangle, so no strip is set aside for a title bar and
    // the window buttons lie over the content.
    EXPECT_EQ(window->content()->geometry(), window->rect());
    EXPECT_EQ(window->controls()->pos(), QPoint(app::WindowControls::leftInset, app::WindowControls::topInset));
    const auto buttons = window->controls()->findChildren<app::WindowControlButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (const auto* button : buttons)
        EXPECT_FALSE(button->accessibleName().isEmpty());
}

TEST_F(ShellTest, ContentNeverSmallerThan620By560)
{
    app::MainWindow* window = glyphmill.openWindow();
    // Far below the minimum on purpose: Qt raises the request to the smallest size allowed, and
    // draining the events lets the layout follow before the content is measured.
    window->resize(100, 100);
    drainPostedEvents();
    EXPECT_GE(window->content()->width(), 620);
    EXPECT_GE(window->content()->height(), 560);
    window->resize(1600, 1200);
    drainPostedEvents();
    EXPECT_EQ(window->content()->size(), QSize(1600, 1200)) << "no upper bound";
}

// The statuses after a generation take two lines; the window keeps the height it opened with
// (or the user gave it) when they come and go, so nothing under the pointer moves away.
TEST_F(ShellTest, TheWindowKeepsItsHeightWhenTheStatusTakesTwoLines)
{
    app::MainWindow* window = glyphmill.openWindow();
    drainPostedEvents();
    // The order matters because both passes use the same window: the first needs the height it
    // opened with, the second shrinks it for good.
    for (const bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "made as low as it goes" : "as opened");
        if (smallest) {
            window->resize(window->width(), 100);
            drainPostedEvents();
        }
        // Taken once per pass and compared after each status, so a small growth that added up from
        // one status to the next would show too.
        const QSize before = window->size();
        window::state::WindowState& state = *window->content()->state();
        // Two lines, one line, two lines again: the change is tried in both directions.
        for (const char* status : {"Icono creado correctamente:\nlogo.icns", "Imagen válida · 1024×1024 píxeles",
                                   "Icono creado correctamente:\nlogo.icns"}) {
            state.setStatusMessage(QString::fromUtf8(status));
            drainPostedEvents();
            EXPECT_EQ(window->size(), before) << status;
        }
    }
}

TEST_F(ShellTest, CloseButtonClosesTheWindow)
{
    // Closing may also delete the window while events are drained. The guarded pointer then turns
    // null, which the last check accepts as closed.
    QPointer<app::MainWindow> window = glyphmill.openWindow();
    // Tests here rely on the first button being the close button; the name is checked before the
    // click so a changed order fails clearly.
    auto* close = window->controls()->buttons().front();
    ASSERT_EQ(close->accessibleName(), QStringLiteral("Cerrar"));
    close->click();
    drainPostedEvents();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(ShellTest, NewWindowStartsAfreshAndCloseWindowClosesOnlyItself)
{
    app::MainWindow* first = glyphmill.openWindow();
    // Fills the first window with a finished generation, so anything carried over to the new one
    // would be seen below.
    applyLook(*first->content()->state(), "done");
    QAction* newWindow = command(*first, QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();

    // The command does not hand back the window it makes, so it is looked for among the visible
    // top-level windows, leaving out the one already known.
    app::MainWindow* second = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* candidate = dynamic_cast<app::MainWindow*>(w);
            candidate && candidate != first && candidate->isVisible())
            second = candidate;
    ASSERT_NE(second, nullptr);
    const window::state::WindowState& fresh = *second->content()->state();
    // Compares addresses first: two windows sharing one state object would be wrong even if its
    // values happened to match.
    EXPECT_NE(&fresh, first->content()->state().get());
    EXPECT_FALSE(fresh.selectedURL().has_value());
    EXPECT_EQ(fresh.outputName(), QStringLiteral("AppIcon"));
    EXPECT_FALSE(fresh.generatedICNSURL().has_value());

    QPointer<app::MainWindow> closing = second;
    QAction* closeWindow = command(*second, QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_NE(closeWindow, nullptr);
    closeWindow->trigger();
    drainPostedEvents();
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(ShellTest, QuitClosesEveryWindow)
{
    QPointer<app::MainWindow> first = glyphmill.openWindow();
    QPointer<app::MainWindow> second = glyphmill.openWindow();
    // Triggered from the first window alone, yet both must close.
    QAction* quit = command(*first, QKeySequence(Qt::CTRL | Qt::Key_Q));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    drainPostedEvents();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(second.isNull() || !second->isVisible());
}

// The pixel at the middle of each window button and the window's background just left of the
// row, from one grab of the window.
struct ControlPixels {
    // In the order of the row: close, minimise, zoom. The palette test relies on these positions.
    std::vector<QColor> centres;
    QColor background;
};

ControlPixels controlPixels(app::MainWindow& window)
{
    const QImage shot = window.grab().toImage();
    ControlPixels pixels;
    // Each centre is mapped from the button's own coordinates to the window's, then used directly
    // as an image pixel, which needs a device pixel ratio of 1.
    for (const auto* button : window.controls()->buttons())
        pixels.centres.push_back(shot.pixelColor(button->mapTo(&window, button->rect().center())));
    // Five pixels left of the row and six below its top, so the sample misses every button but
    // stays close to them.
    pixels.background = shot.pixelColor(app::WindowControls::leftInset - 5, app::WindowControls::topInset + 6);
    return pixels;
}

// Gives the keys to `window`, or takes them away by handing them to `other`.
void setActive(app::MainWindow& window, app::MainWindow& other, bool active)
{
    // A window loses the keys when another takes them, so the inactive case needs a second open
    // window.
    app::MainWindow& target = active ? window : other;
    target.activateWindow();
    QApplication::setActiveWindow(&target);
    // The result of the wait is not passed on; callers that depend on the outcome assert
    // `isActiveWindow()` themselves.
    processEventsUntil([&] { return window.isActiveWindow() == active; });
    drainPostedEvents();
}

int channelDistance(const QColor& a, const QColor& b)
{
    // The largest difference in any one channel, from 0 to 255. For (250, 90, 80) against (240,
    // 240, 240) the differences are 10, 150 and 160, so the distance is 160.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(ShellTest, WindowButtonsStandOutInBothPalettesActiveOrNot)
{
    // Each of the four combinations gets a fresh pair of windows, closed at the end, so no palette
    // or activation carries over to the next.
    for (const bool dark : {false, true})
        for (const bool active : {true, false}) {
            app::MainWindow* window = glyphmill.openWindow();
            app::MainWindow* other = glyphmill.openWindow();
            if (dark)
                window->setPalette(darkPalette());
            setActive(*window, *other, active);
            ASSERT_EQ(window->isActiveWindow(), active);
            const ControlPixels pixels = controlPixels(*window);
            for (const QColor& centre : pixels.centres)
                EXPECT_GE(channelDistance(centre, pixels.background), 35)
                    << (dark ? "dark" : "light") << (active ? " active " : " inactive ") << describe(centre) << " on "
                    << describe(pixels.background);
            // Neighbouring buttons need different colours only while the window is active; an
            // inactive row may be all one colour as long as it stands out from the background.
            if (active) {
                EXPECT_GE(channelDistance(pixels.centres[0], pixels.centres[1]), 35) << "close and minimise differ";
                EXPECT_GE(channelDistance(pixels.centres[1], pixels.centres[2]), 35) << "minimise and zoom differ";
            }
            window->close();
            other->close();
            drainPostedEvents();
        }
}

TEST_F(ShellTest, PointingAtTheRowShowsEverySignAndLeavingHidesThem)
{
    app::MainWindow* window = glyphmill.openWindow();
    app::MainWindow* other = glyphmill.openWindow();
    for (const bool active : {true, false}) {
        setActive(*window, *other, active);
        ASSERT_EQ(window->isActiveWindow(), active);
        const ControlPixels before = controlPixels(*window);
        // The events go straight to the row, so the real pointer plays no part. The row gets them
        // rather than a button because pointing anywhere in it must show all three signs.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(window->controls(), &enter);
        const ControlPixels hovered = controlPixels(*window);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window->controls(), &leave);
        const ControlPixels after = controlPixels(*window);
        for (std::size_t i = 0; i < before.centres.size(); ++i) {
            EXPECT_GE(channelDistance(hovered.centres[i], before.centres[i]), 30)
                << (active ? "active" : "inactive") << " button " << i << " shows its sign";
            // Exact equality, unlike the threshold above: no trace of the sign may remain.
            EXPECT_EQ(after.centres[i], before.centres[i]) << "button " << i << " back to rest";
        }
    }
}

TEST_F(ShellTest, WindowButtonsRepaintWhenTheWindowGainsOrLosesTheKeys)
{
    app::MainWindow* window = glyphmill.openWindow();
    app::MainWindow* other = glyphmill.openWindow();
    auto* close = window->controls()->buttons().front();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Adds 1 for a paint event and 0 for others. Returning false lets the event go on to
            // the button, so it still paints.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Starts inactive, and before the counter is installed, so the first pass is a real change and
    // paints from opening the windows are not counted.
    setActive(*window, *other, false);
    close->installEventFilter(&counter);
    for (const bool active : {true, false}) {
        counter.paints = 0;
        setActive(*window, *other, active);
        ASSERT_EQ(window->isActiveWindow(), active);
        EXPECT_GT(counter.paints, 0) << (active ? "activated" : "deactivated");
    }
}

TEST_F(ShellTest, WindowButtonsClearTheHeaderAtTheSmallestSize)
{
    app::MainWindow* window = glyphmill.openWindow();
    window->resize(100, 100);
    drainPostedEvents();
    // The height is compared with itself, so this pins only the width, at its minimum of 620.
    ASSERT_EQ(window->content()->size(), QSize(620, window->content()->height()));
    const QRect controls = window->controls()->geometry();
    const QWidget& header = *window->content()->header();
    // The header's position is relative to its parent, so it is mapped to the window's
    // coordinates, in which the buttons' geometry is compared with it.
    const QRect headerRect(header.mapTo(window, QPoint(0, 0)), header.size());
    EXPECT_FALSE(controls.intersects(headerRect));
    // `QRect::bottom()` is the last row inside the rectangle, hence the extra 1: with the buttons
    // ending at row 33 and the header starting at 38, 38 - 33 - 1 = 4 rows are free.
    EXPECT_GE(headerRect.top() - controls.bottom() - 1, 4) << "a little air between the buttons and the badge";
    EXPECT_GE(controls.left(), 0);
    EXPECT_GE(controls.top(), 0);
}

TEST_F(ShellTest, EdgesNearTheBorderResizeTheRestMoves)
{
    app::MainWindow* window = glyphmill.openWindow();
    // At 700 by 800 the last column is 699 and the last row 799, which the points below use.
    window->resize(700, 800);
    // The first points past the margin must count as inside: x = m on the left and 699 - m on the
    // right, so each band is at most m pixels wide. A corner answers with both of its edges.
    const int m = app::MainWindow::resizeMargin;
    const struct {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        {{350, 400}, {}},
        {{0, 400}, Qt::LeftEdge},
        {{699, 400}, Qt::RightEdge},
        {{350, 0}, Qt::TopEdge},
        {{350, 799}, Qt::BottomEdge},
        {{2, 2}, Qt::TopEdge | Qt::LeftEdge},
        {{699, 799}, Qt::BottomEdge | Qt::RightEdge},
        {{m, 400}, {}},
        {{699 - m, 400}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->edgesAt(c.at), c.edges) << c.at.x() << "," << c.at.y();
}

}  // namespace
}  // namespace glyphmill::testing
