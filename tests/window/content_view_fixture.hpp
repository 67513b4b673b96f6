#pragma once

#include <memory>

#include "tests/desktop/fakes/fake_desktop.hpp"
#include "window/content_view.hpp"

namespace glyphmill::testing {

// One window's content over fake desktop services, shown at a given size.
struct ShownContent {
    FakeDesktop fakes;
    std::unique_ptr<window::ContentView> view;

    explicit ShownContent(QSize size = {700, 760});
    window::state::WindowState& state() const { return *view->state(); }
    // Lays out and paints again after state changes.
    void settle() const;
};

}  // namespace glyphmill::testing
