#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/desktop/desktop_services.hpp"
#include "window/actions/content_actions.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::views {

class ActionBarView;
class DropAreaView;
class ErrorAlert;
class HeaderView;
class SettingsView;

// The window's content: its own fresh state, the actions over it, the translucent tinted
// background, the column of the four sections and the error alert.
class ContentView : public QWidget {
public:
    using ServicesFactory = std::function<desktop::DesktopServices(QWidget* dialogParent)>;

    explicit ContentView(QWidget* parent = nullptr);
    // With other desktop services, e.g. fakes in tests.
    explicit ContentView(const ServicesFactory& services, QWidget* parent = nullptr);
    ~ContentView() override;

    static constexpr int inset = 30;
    static constexpr int sectionSpacing = 24;
    static constexpr int minimumWidth = 620;
    static constexpr int minimumHeight = 560;

    const std::shared_ptr<window::WindowState>& state() const { return state_; }
    window::ContentActions& actions() { return *actions_; }

    HeaderView* header() const { return header_; }
    DropAreaView* dropArea() const { return dropArea_; }
    SettingsView* settings() const { return settings_; }
    ActionBarView* actionBar() const { return actionBar_; }
    ErrorAlert* alert() const { return alert_; }
    QWidget* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Never smaller than 620 × 560, nor than the column needs at the current width.
    void fitMinimumToContent();

    std::shared_ptr<window::WindowState> state_;
    std::unique_ptr<window::ContentActions> actions_;
    HeaderView* header_;
    DropAreaView* dropArea_;
    SettingsView* settings_;
    ActionBarView* actionBar_;
    ErrorAlert* alert_;
    QWidget* column_;
};

}  // namespace glyphmill::views
