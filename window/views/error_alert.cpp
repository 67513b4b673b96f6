#include "window/views/error_alert.hpp"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "window/state/derived.hpp"
#include "window/texts.hpp"
#include "window/views/focus_return.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

namespace {

// Wide enough for each line of the message (a sentence, in the engine's messages) to stay on
// one line up to a comfortable measure, never narrower than a short message needs to look
// like a finished dialog.
int messageWidth(const QString& message, const QFont& font)
{
    const QFontMetrics metrics(font);
    int longest = 0;
    for (const QString& line : message.split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    return std::clamp(longest + metrics.averageCharWidth(), ErrorAlert::narrowestMessage * metrics.averageCharWidth(),
                      ErrorAlert::widestMessage * metrics.averageCharWidth());
}

// Ctrl+C copies the alert's heading and message as they read, instead of Qt's framed copy of
// the box with its markup and button.
class CopiesHeadingAndMessage final : public QObject {
public:
    CopiesHeadingAndMessage(QMessageBox* box, std::shared_ptr<state::WindowState> state)
        : QObject(box), state_(std::move(state))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return QObject::eventFilter(watched, event);
        QGuiApplication::clipboard()->setText(texts::alertTitle + QLatin1Char('\n') + derived::alertMessage(*state_));
        return true;
    }

private:
    std::shared_ptr<state::WindowState> state_;
};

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
        // The title bar names the application, as every dialog of a desktop's own does; the
        // alert's title is its heading, once. It is our own fixed text, so marking it up is safe.
        box_->setWindowTitle(texts::applicationName);
        box_->setTextFormat(Qt::RichText);
        box_->setText(QStringLiteral("<b>%1</b>").arg(texts::alertTitle.toHtmlEscaped()));
        QPushButton* ok = box_->addButton(texts::alertButton, QMessageBox::RejectRole);
        ok->setAccessibleName(texts::alertButton);
        box_->setDefaultButton(ok);
        box_->setEscapeButton(ok);
        box_->installEventFilter(new CopiesHeadingAndMessage(box_, state_));
        // However it closes, the error has been seen, and the keys go back where they were.
        QPointer<QWidget> opener = window_->window()->focusWidget();
        connect(box_, &QDialog::finished, this, [this, opener] {
            box_.clear();  // it deletes itself; the next error gets a fresh alert
            state_->setErrorMessage(std::nullopt);
            returnFocus(*window_->window(), opener);
        });
    }
    const QString message = derived::alertMessage(*state_);
    box_->setInformativeText(message);
    // The message is data, shown and copied exactly as written: plain text, never markup. A long
    // path wraps where the text allows a break (after "/" and at hyphens) without any character
    // added to it.
    if (auto* label = box_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setText(message);
        label->setMinimumWidth(messageWidth(message, label->font()));
    }
    if (!box_->isVisible())
        box_->open();
}

}  // namespace glyphmill::window::views
