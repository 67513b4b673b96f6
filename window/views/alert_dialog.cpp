#include "window/views/alert_dialog.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace glyphmill::window::views {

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
    return std::clamp(longest + metrics.averageCharWidth(),
                      AlertDialog::narrowestMessage * metrics.averageCharWidth(),
                      AlertDialog::widestMessage * metrics.averageCharWidth());
}

// An alert to a screen reader, as a message box is: named by its title bar, with its heading
// and message as the texts a message box gives for its own.
class AlertAccessible final : public QAccessibleWidget {
public:
    explicit AlertAccessible(AlertDialog* dialog) : QAccessibleWidget(dialog, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override
    {
        const auto& alert = *static_cast<const AlertDialog*>(widget());
        if (t == QAccessible::Value)
            return alert.heading();
        if (t == QAccessible::Help)
            return alert.message();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* alertInterface(const QString&, QObject* object)
{
    if (auto* alert = qobject_cast<AlertDialog*>(object))
        return new AlertAccessible(alert);
    return nullptr;
}

// The message box's own window: a title bar with a close button, nothing to resize or shrink.
constexpr Qt::WindowFlags alertWindow = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The room the desktop's message boxes keep between the icon and the texts, and above and
// below the message.
constexpr int iconGap = 7;
constexpr int messageMargin = 7;

}  // namespace

AlertDialog::AlertDialog(const QString& heading, const QString& buttonText, QWidget* parent)
    : QDialog(parent, alertWindow), heading_(heading)
{
    static const bool accessible = [] {
        QAccessible::installFactory(&alertInterface);
        return true;
    }();
    (void)accessible;

    const auto interaction =
        Qt::TextInteractionFlags(style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this));

    iconLabel_ = new QLabel(this);
    iconLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showStyleIcon();

    // Our own fixed text, so marking it up is safe.
    headingLabel_ = new QLabel(this);
    headingLabel_->setTextFormat(Qt::RichText);
    headingLabel_->setText(QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped()));
    headingLabel_->setTextInteractionFlags(interaction);
    headingLabel_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

    // The message is data: plain text, never markup. A long path wraps where the text allows a
    // break (after "/" and at hyphens) without any character added to it.
    messageLabel_ = new QLabel(this);
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setTextInteractionFlags(interaction);
    messageLabel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    messageLabel_->setWordWrap(true);
    messageLabel_->setContentsMargins(0, messageMargin, 0, messageMargin);
    QSizePolicy wrapping(QSizePolicy::Minimum, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    messageLabel_->setSizePolicy(wrapping);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    button_ = buttons->addButton(buttonText, QDialogButtonBox::RejectRole);
    button_->setAccessibleName(buttonText);
    button_->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(iconLabel_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addItem(new QSpacerItem(iconGap, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);
    grid->addWidget(headingLabel_, 0, 2);
    grid->addWidget(messageLabel_, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, grid->columnCount());
    // The dialog's size is set from the message, below; the layout only places.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    fitToMessage();
}

void AlertDialog::setMessage(const QString& message)
{
    messageLabel_->setText(message);
    fitToMessage();
}

QString AlertDialog::message() const
{
    return messageLabel_->text();
}

void AlertDialog::showStyleIcon()
{
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    iconLabel_->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatio()));
}

// As narrow as the layout allows with the message at its measure, and as tall as the wrapped
// message then needs: fixed, as a message box is.
void AlertDialog::fitToMessage()
{
    ensurePolished();
    messageLabel_->setMinimumWidth(messageWidth(messageLabel_->text(), messageLabel_->font()));
    layout()->activate();
    const int width = layout()->totalMinimumSize().width();
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalMinimumSize().height();
    setFixedSize(width, height);
}

void AlertDialog::showEvent(QShowEvent* event)
{
    fitToMessage();
    button_->setFocus();
    // What a message box tells assistive technology as it opens.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
}

void AlertDialog::changeEvent(QEvent* event)
{
    if (!button_) {  // still being built
        QDialog::changeEvent(event);
        return;
    }
    if (event->type() == QEvent::StyleChange)
        showStyleIcon();
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fitToMessage();
    QDialog::changeEvent(event);
}

// Ctrl+C, wherever the keys are in the alert, copies its heading and message as they read.
void AlertDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(heading_ + QLatin1Char('\n') + message());
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace glyphmill::window::views
