// The whole window from the keyboard: where Tab goes, what Return, Enter and Space press, where
// focus stays while a job runs, and when a focus ring shows.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "app/window_controls.hpp"
#include "tests/app/open_window_fixture.hpp"
#include "window/content_view.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/settings_view.hpp"
#include "window/views/symbol_buttons.hpp"

namespace glyphmill::testing {
namespace {

class KeyboardTest : public OpenWindowTest {
protected:
    QPushButton* pick() const { return window->content()->dropArea()->pickButton(); }
    QLineEdit* name() const { return window->content()->settings()->nameField(); }
    QCheckBox* keep() const { return window->content()->settings()->keepSwitch(); }
    QPushButton* reveal() const { return window->content()->actionBar()->revealButton(); }
    QPushButton* sizes() const { return window->content()->actionBar()->sizesButton(); }
    window::views::ProminentButton* generate() const { return window->content()->actionBar()->generateButton(); }

    // Presses Tab `count` times from the control that has the focus and lists where it went.
    std::vector<QWidget*> tabbing(int count, Qt::Key key = Qt::Key_Tab) const
    {
        std::vector<QWidget*> visited;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            visited.push_back(QApplication::focusWidget());
        }
        return visited;
    }
};

TEST_F(KeyboardTest, TabGoesThroughTheControlsInReadingOrderAndNeverToTheWindowButtons)
{
    for (const auto* button : window->controls()->findChildren<app::WindowControlButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    struct Case {
        const char* look;
        std::vector<QWidget*> order;  // from the pick button on, round to it again
    };
    const std::vector<Case> cases = {
        {"empty", {name(), keep(), pick()}},  // an unavailable generate button is passed by
        {"picture", {name(), keep(), generate(), pick()}},
        {"done", {name(), keep(), reveal(), sizes(), generate(), pick()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        applyLook(state(), c.look);
        settle();
        pick()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(tabbing(int(c.order.size())), c.order);
        std::vector<QWidget*> backwards(c.order.rbegin() + 1, c.order.rend());
        backwards.push_back(pick());
        EXPECT_EQ(tabbing(int(backwards.size()), Qt::Key_Backtab), backwards);
    }
}

TEST_F(KeyboardTest, ReturnAndEnterPressTheFocusedButtonAndSpaceTogglesTheCheckBox)
{
    applyLook(state(), "done");
    settle();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        const int pictureDialogs = fakes.pictureDialog->calls;
        const int destinationDialogs = fakes.destinationDialog->calls;
        const std::size_t reveals = fakes.revealer->revealed.size();

        pick()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pick(), key);
        EXPECT_EQ(fakes.pictureDialog->calls, pictureDialogs + 1);

        reveal()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(reveal(), key);
        EXPECT_EQ(fakes.revealer->revealed.size(), reveals + 1);

        generate()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(generate(), key);  // the fake dialog cancels
        EXPECT_EQ(fakes.destinationDialog->calls, destinationDialogs + 1);

        keep()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(keep(), key);
        EXPECT_TRUE(state().keepIconset()) << "Return does not toggle the check box";
    }
    keep()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keep(), Qt::Key_Space);
    EXPECT_FALSE(state().keepIconset());
    QTest::keyClick(keep(), Qt::Key_Space);
    EXPECT_TRUE(state().keepIconset());
}

// Busy, the button cannot be pressed, yet the focus stays on it: a key press meant for it
// never lands on another control, and after the job the focus is where it was.
TEST_F(KeyboardTest, TheGenerateButtonKeepsTheFocusWhileBusyAndIgnoresPresses)
{
    applyLook(state(), "picture");
    settle();
    generate()->setFocus(Qt::TabFocusReason);
    state().setIsGenerating(true);
    settle();

    EXPECT_EQ(QApplication::focusWidget(), generate());
    EXPECT_FALSE(generate()->isAvailable());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(generate(), key);
    QTest::mouseClick(generate(), Qt::LeftButton);
    EXPECT_EQ(fakes.destinationDialog->calls, 0);
    EXPECT_EQ(QApplication::focusWidget(), generate());
    EXPECT_TRUE(window->isVisible()) << "no press reached the close button";

    state().setIsGenerating(false);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), generate());
    EXPECT_TRUE(generate()->isAvailable());
    QTest::keyClick(generate(), Qt::Key_Space);
    EXPECT_EQ(fakes.destinationDialog->calls, 1);
}

TEST_F(KeyboardTest, LeavingTheBusyButtonByTabPassesItByUntilItIsAvailable)
{
    applyLook(state(), "picture");
    settle();
    generate()->setFocus(Qt::TabFocusReason);
    state().setIsGenerating(true);
    settle();
    EXPECT_EQ(tabbing(4), (std::vector<QWidget*>{pick(), name(), keep(), pick()}));
    state().setIsGenerating(false);
    settle();
    keep()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabbing(1), std::vector<QWidget*>{generate()});
}

// Every button and the check box show a ring for focus that came by keyboard, and none for a
// click, the way the style's own controls do.
TEST_F(KeyboardTest, AFocusRingShowsAfterTabAndNotAfterAClick)
{
    applyLook(state(), "done");
    settle();
    const std::vector<QWidget*> controls = {pick(), keep(), reveal(), generate()};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        settle();
        ASSERT_EQ(QApplication::focusWidget(), control);
        const QImage clicked = control->grab().toImage();
        name()->setFocus(Qt::MouseFocusReason);
        settle();
        const QImage unfocused = control->grab().toImage();
        EXPECT_EQ(clicked, unfocused) << "no ring after a click";

        for (int i = 0; i < 10 && QApplication::focusWidget() != control; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
        settle();
        EXPECT_NE(control->grab().toImage(), unfocused) << "a ring after Tab";
    }
}

}  // namespace
}  // namespace glyphmill::testing
