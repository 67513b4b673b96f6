#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "window/state/window_state.hpp"
#include "window/views/alert_dialog.hpp"

class QWidget;

namespace glyphmill::window::views {

// The window-modal alert bound to errorMessage: shown while it is present, its message kept up
// to date, and any way of dismissing it clears errorMessage.
class ErrorAlert : public QObject {
    Q_OBJECT

public:
    ErrorAlert(std::shared_ptr<state::WindowState> state, QWidget* window);

    // The alert while it is shown, else null.
    AlertDialog* dialog() const { return dialog_; }

private:
    void refresh();

    std::shared_ptr<state::WindowState> state_;
    QWidget* window_;
    QPointer<AlertDialog> dialog_;
};

}  // namespace glyphmill::window::views
