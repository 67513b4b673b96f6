/*
 * Gives window tests a fixture that opens and activates one window before the test body and closes
 * every window after it, with helpers to reach that window's state and let queued events run.
 */
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/content_view.hpp"

namespace glyphmill::testing {

// One real, active window of the application over fake desktop services, closed afterwards.
class OpenWindowTest : public ::testing::Test {
protected:
    // Declared before the application, whose services callback reads it, so it is built first and
    // destroyed last.
    FakeDesktop fakes;
    app::GlyphmillApp glyphmill{[this](QWidget*) { return fakes.services(); }};
    app::MainWindow* window = nullptr;

    void SetUp() override
    {
        window = glyphmill.openWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    ~OpenWindowTest() override
    {
        QApplication::closeAllWindows();
        drainPostedEvents();
    }

    window::state::WindowState& state() const { return *window->content()->state(); }

    void settle() const
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

}  // namespace glyphmill::testing
