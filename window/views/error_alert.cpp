#include "window/views/error_alert.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "window/state/derived.hpp"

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
    if (!derived::alertShown(*state_)) {
        if (box_)
            box_->done(QMessageBox::Cancel);
        return;
    }
    if (!box_) {
        box_ = new QMessageBox(window_);
        box_->setAttribute(Qt::WA_DeleteOnClose);
        box_->setWindowModality(Qt::WindowModal);
        box_->setIcon(QMessageBox::Warning);
        box_->setWindowTitle(title);
        box_->setText(title);
        box_->setTextFormat(Qt::PlainText);
        // The title reads as the alert's heading, as on desktops that show alerts without a
        // title bar.
        if (auto* heading = box_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
        }
        QPushButton* ok = box_->addButton(buttonTitle, QMessageBox::RejectRole);
        ok->setAccessibleName(buttonTitle);
        box_->setDefaultButton(ok);
        box_->setEscapeButton(ok);
        // However it closes, the error has been seen.
        connect(box_, &QDialog::finished, this, [this] {
            box_.clear();  // it deletes itself; the next error gets a fresh alert
            state_->setAlertPresented(false);
        });
    }
    box_->setInformativeText(derived::alertMessage(*state_));
    // The message is data, shown as written: never read as markup.
    if (auto* message = box_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setTextFormat(Qt::PlainText);
    if (!box_->isVisible())
        box_->open();
}

}  // namespace glyphmill::window::views
