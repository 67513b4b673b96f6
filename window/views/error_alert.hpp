#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>

#include "window/state/window_state.hpp"

class QWidget;

namespace glyphmill::window::views {

// The window-modal alert bound to errorMessage: shown while it is present, its message kept up
// to date, and any way of dismissing it clears errorMessage.
class ErrorAlert : public QObject {
    Q_OBJECT

public:
    ErrorAlert(std::shared_ptr<state::WindowState> state, QWidget* window);

    // The message's measure in average character widths: a line up to the widest stays whole.
    static constexpr int narrowestMessage = 36;
    static constexpr int widestMessage = 64;

    // The alert while it is shown, else null.
    QMessageBox* box() const { return box_; }

private:
    void refresh();

    std::shared_ptr<state::WindowState> state_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

}  // namespace glyphmill::window::views
