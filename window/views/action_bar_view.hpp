#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "window/state/window_state.hpp"

namespace glyphmill::views {

class BusySpinner;

// The accent-filled push button of the bar; it paints its own bezel so the fill is the accent.
class ProminentButton : public QPushButton {
public:
    explicit ProminentButton(QWidget* parent = nullptr);

    QColor fillColour() const;
    QColor inkColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the action bar hands on.
struct ActionBarHandlers {
    std::function<void()> generateIcon;
    std::function<void(const window::FileURL&)> revealInFinder;
};

// The bottom row: "Mostrar en Finder" at the left once an icon exists, the generate button
// (or its spinner while a job runs) at the right.
class ActionBarView : public QWidget {
public:
    ActionBarView(std::shared_ptr<window::WindowState> state, ActionBarHandlers handlers, QWidget* parent = nullptr);

    static constexpr int generateWidth = 120;

    QPushButton* revealButton() const { return reveal_; }
    ProminentButton* generateButton() const { return generate_; }
    BusySpinner* spinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyIcons();

    std::shared_ptr<window::WindowState> state_;
    ActionBarHandlers handlers_;
    QPushButton* reveal_;
    ProminentButton* generate_;
    BusySpinner* spinner_;
};

}  // namespace glyphmill::views
