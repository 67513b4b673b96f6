#include "window/views/error_alert.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>

#include "window/state/derived.hpp"
#include "window/texts.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

namespace {

constexpr QChar breakOpportunity(0x200B);  // zero-width space

// A long path breaks at its separators, not inside a name: each separator is followed by an
// invisible break opportunity.
QString breakablePaths(const QString& message)
{
    QString text;
    text.reserve(message.size() + message.count(QLatin1Char('/')));
    for (const QChar c : message) {
        text += c;
        if (c == QLatin1Char('/'))
            text += breakOpportunity;
    }
    return text;
}

// The message is data, shown as written. The alert reads its message as markup when it looks
// like markup, so such a message is handed over escaped, as markup that shows the text itself.
QString shownAsWritten(const QString& message)
{
    const QString breakable = breakablePaths(message);
    if (!Qt::mightBeRichText(breakable))
        return breakable;
    return Qt::convertFromPlainText(breakable, Qt::WhiteSpaceNormal);
}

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
        // However it closes, the error has been seen.
        connect(box_, &QDialog::finished, this, [this] {
            box_.clear();  // it deletes itself; the next error gets a fresh alert
            state_->setErrorMessage(std::nullopt);
        });
    }
    const QString message = derived::alertMessage(*state_);
    const QString shown = shownAsWritten(message);
    box_->setInformativeText(shown);
    for (QLabel* label : box_->findChildren<QLabel*>())
        if (!shown.isEmpty() && label->text() == shown)
            label->setMinimumWidth(messageWidth(message, label->font()));
    if (!box_->isVisible())
        box_->open();
}

}  // namespace glyphmill::window::views
