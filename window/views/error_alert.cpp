#include "window/views/error_alert.hpp"

#include <QTextDocument>
#include <QMessageBox>
#include <QPushButton>

#include "window/state/derived.hpp"
#include "window/texts.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

namespace {

// The message is data, shown as written. The alert reads its message as markup when it looks
// like markup, so such a message is handed over escaped, as markup that shows the text itself.
QString shownAsWritten(const QString& message)
{
    if (!Qt::mightBeRichText(message))
        return message;
    return Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal);
}

}  // namespace

ErrorAlert::ErrorAlert(std::shared_ptr<state::WindowState> state, QWidget* window)
    : QObject(window), state_(std::move(state)), window_(window)
{
    connect(state_.get(), &state::WindowState::errorMessageChanged, this, &ErrorAlert::refresh);
    refresh();
}

void ErrorAlert::refresh()
{
    if (!state_->errorMessage()) {
        if (box_)
            box_->done(QMessageBox::Cancel);
        return;
    }
    if (!box_) {
        box_ = new QMessageBox(window_);
        box_->setAttribute(Qt::WA_DeleteOnClose);
        box_->setWindowModality(Qt::WindowModal);
        box_->setIcon(QMessageBox::Warning);
        box_->setWindowTitle(texts::alertTitle);
        // The title reads as the alert's heading too, as on desktops that show alerts without a
        // title bar. It is our own fixed text, so marking it up is safe.
        box_->setTextFormat(Qt::RichText);
        box_->setText(QStringLiteral("<b>%1</b>").arg(texts::alertTitle.toHtmlEscaped()));
        QPushButton* ok = box_->addButton(texts::alertButton, QMessageBox::RejectRole);
        ok->setAccessibleName(texts::alertButton);
        box_->setDefaultButton(ok);
        box_->setEscapeButton(ok);
        // However it closes, the error has been seen.
        connect(box_, &QDialog::finished, this, [this] {
            box_.clear();  // it deletes itself; the next error gets a fresh alert
            state_->setErrorMessage(std::nullopt);
        });
    }
    box_->setInformativeText(shownAsWritten(derived::alertMessage(*state_)));
    if (!box_->isVisible())
        box_->open();
}

}  // namespace glyphmill::window::views
