// The application shell: the frameless window, its own window buttons, its minimum size and
// the application's commands.
#include <QAction>
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "app/window_controls.hpp"
#include "tests/views/view_fixtures.hpp"
#include "tests/window/fakes/fake_desktop.hpp"

namespace glyphmill::testing {
namespace {

// `fakes` is declared before `glyphmill` because the application's callback reads it. Members are
// destroyed in reverse order, so the application goes first and the callback never outlives what
// it refers to.
class ShellTest : public ::testing::Test {
protected:
    FakeDesktop fakes;
    app::GlyphmillApp glyphmill{[this](QWidget*) { return fakes.services(); }};

    ~ShellTest() override
    {
        // The destructor's body runs before the members are destroyed, so windows left open by a
        // test close while the application and the fakes still exist.
        QApplication::closeAllWindows();
        drainPostedEvents();
    }

    // Finds a command by its shortcut, so the tests don't depend on menu texts. Only actions added
    // to the window itself are searched; with no match the result is null, which callers assert
    // against before triggering.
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
    // The content takes the whole window rectangle, so the window buttons lie over it instead of
    // in a strip of their own.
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
    // Far below the minimum on purpose: the window has to refuse this size for the checks below to
    // hold.
    window->resize(100, 100);
    drainPostedEvents();
    EXPECT_GE(window->content()->width(), 620);
    EXPECT_GE(window->content()->height(), 560);
    window->resize(1600, 1200);
    drainPostedEvents();
    EXPECT_EQ(window->content()->size(), QSize(1600, 1200)) << "no upper bound";
}

TEST_F(ShellTest, CloseButtonClosesTheWindow)
{
    // Closing may delete the window or only hide it. The QPointer turns null on deletion, so the
    // last check can accept both outcomes without touching a dead object.
    QPointer<app::MainWindow> window = glyphmill.openWindow();
    // The close button is taken by position, as the first one found. The name check that follows
    // stops the test if the order of the buttons changes, before another button is clicked.
    auto* close = window->controls()->findChildren<app::WindowControlButton*>().front();
    ASSERT_EQ(close->accessibleName(), QStringLiteral("Cerrar"));
    close->click();
    drainPostedEvents();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(ShellTest, NewWindowStartsAfreshAndCloseWindowClosesOnlyItself)
{
    app::MainWindow* first = glyphmill.openWindow();
    // Gives the first window a picture, the output name "logo" and a made icon, so that anything
    // shared with or copied to the second window would show up in the checks on `fresh`.
    applyLook(*first->content()->state(), "done");
    QAction* newWindow = command(*first, QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();

    // Triggering the action returns no window, so the new one is searched for among the top-level
    // widgets: a visible main window other than `first`.
    app::MainWindow* second = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* candidate = dynamic_cast<app::MainWindow*>(w); candidate && candidate != first && candidate->isVisible())
            second = candidate;
    ASSERT_NE(second, nullptr);
    const window::WindowState& fresh = *second->content()->state();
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
    // The command is taken from the first window only, yet both windows have to close.
    QAction* quit = command(*first, QKeySequence(Qt::CTRL | Qt::Key_Q));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    drainPostedEvents();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_TRUE(second.isNull() || !second->isVisible());
}

TEST_F(ShellTest, EdgesNearTheBorderResizeTheRestMoves)
{
    app::MainWindow* window = glyphmill.openWindow();
    window->resize(700, 800);
    // In a window 700 wide the last column is 699. The left edge is expected to end before x = m,
    // and the right edge to begin after 699 - m, so each strip is at most m pixels wide. Points
    // near two borders give both edges, as (2, 2) does.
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
