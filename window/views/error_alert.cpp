#include "window/views/error_alert.hpp"

#include "window/state/derived.hpp"
#include "window/texts.hpp"
#include "window/views/focus_return.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

ErrorAlert::ErrorAlert(std::shared_ptr<state::WindowState> state, QWidget* window)
    : QObject(window), state_(std::move(state)), window_(window)
{
    connect(state_.get(), &state::WindowState::errorMessageChanged, this, &ErrorAlert::refresh);
    refresh();
}

void ErrorAlert::refresh()
{
    if (!state_->errorMessage()) {
        if (dialog_)
            dialog_->reject();
        return;
    }
    if (!dialog_) {
        dialog_ = new AlertDialog(texts::alertTitle, texts::alertButton, window_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        dialog_->setWindowModality(Qt::WindowModal);
        // The title bar names the application, as every dialog of a desktop's own does; the
        // alert's title is its heading, once.
        dialog_->setWindowTitle(texts::applicationName);
        // However it closes, the error has been seen, and the keys go back where they were.
        QPointer<QWidget> opener = window_->window()->focusWidget();
        connect(dialog_, &QDialog::finished, this, [this, opener] {
            dialog_.clear();  // it deletes itself; the next error gets a fresh alert
            state_->setErrorMessage(std::nullopt);
            returnFocus(*window_->window(), opener);
        });
    }
    dialog_->setMessage(derived::alertMessage(*state_));
    if (!dialog_->isVisible())
        dialog_->open();
}

}  // namespace glyphmill::window::views
