#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "window/state/window_state.hpp"
#include "window/views/symbol_buttons.hpp"

namespace glyphmill::window::views {

class BusySpinner;

// What the action bar hands on.
struct ActionBarHandlers {
    std::function<void()> generateIcon;
    std::function<void(const desktop::FilePath&)> revealInFinder;
    std::function<void(const desktop::FilePath&)> showSizes;
};

// The bottom row: "Mostrar en Finder" and "Ver tamaños" at the left once an icon exists, the
// generate button (or its spinner while a job runs) at the right.
class ActionBarView : public QWidget {
    Q_OBJECT

public:
    ActionBarView(std::shared_ptr<state::WindowState> state, ActionBarHandlers handlers, QWidget* parent = nullptr);

    // The generate button's label frame; its bezel grows around it.
    static constexpr int generateWidth = 120;

    BorderedButton* revealButton() const { return reveal_; }
    BorderedButton* sizesButton() const { return sizes_; }
    ProminentButton* generateButton() const { return generate_; }
    BusySpinner* spinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyIcons();

    std::shared_ptr<state::WindowState> state_;
    ActionBarHandlers handlers_;
    BorderedButton* reveal_;
    BorderedButton* sizes_;
    ProminentButton* generate_;
    BusySpinner* spinner_;
};

}  // namespace glyphmill::window::views
