#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/desktop/desktop_services.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::window {

namespace actions {
class ContentActions;
}  // namespace actions

namespace views {
class ActionBarView;
class DropAreaView;
class ErrorAlert;
class HeaderView;
class SettingsView;
}  // namespace views

// One window's content, put together: its own fresh state, the actions over it with the
// desktop services, and the views wired to both; it paints the translucent tinted background
// behind the column of the four sections and owns the error alert.
class ContentView : public QWidget {
    Q_OBJECT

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

    const std::shared_ptr<state::WindowState>& state() const { return state_; }
    // Takes in a file the window was opened with, as if it had been picked.
    void loadImage(const desktop::FilePath& from);

    views::HeaderView* header() const { return header_; }
    views::DropAreaView* dropArea() const { return dropArea_; }
    views::SettingsView* settings() const { return settings_; }
    views::ActionBarView* actionBar() const { return actionBar_; }
    views::ErrorAlert* alert() const { return alert_; }
    QWidget* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Never smaller than 620 × 560, nor than the column needs at the current width.
    void fitMinimumToContent();
    // The sheet of the icon's sizes, through which a size can be drawn by hand.
    void openSizesSheet(const desktop::FilePath& icon);

    std::shared_ptr<state::WindowState> state_;
    std::unique_ptr<glyphmill::window::actions::ContentActions> actions_;
    views::HeaderView* header_;
    views::DropAreaView* dropArea_;
    views::SettingsView* settings_;
    views::ActionBarView* actionBar_;
    views::ErrorAlert* alert_;
    QWidget* column_;
};

}  // namespace glyphmill::window
