#include "window/views/symbol_buttons.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/palette_colours.hpp"

namespace glyphmill::window::views {

namespace {
constexpr qreal bezelRadius = 6;
// What the style already leaves between an icon and the text in a push button's size.
constexpr int styleIconSpacing = 4;
}  // namespace

int symbolLabelWidth(const QFontMetrics& metrics, const QIcon& icon, QSize iconSize, const QString& text)
{
    const int symbol = icon.isNull() ? 0 : iconSize.width();
    const int title = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    return symbol + title + (symbol > 0 && title > 0 ? symbolLabelGap : 0);
}

void paintSymbolLabel(QPainter& painter, const QRect& box, const QIcon& icon, QIcon::Mode mode, QSize iconSize,
                      const QString& text, const QColor& ink)
{
    const QFontMetrics metrics = painter.fontMetrics();
    int x = box.left() + (box.width() - symbolLabelWidth(metrics, icon, iconSize, text)) / 2;
    if (!icon.isNull()) {
        const QRect symbol(QPoint(x, box.top() + (box.height() - iconSize.height()) / 2), iconSize);
        icon.paint(&painter, symbol, Qt::AlignCenter, mode);
        x += iconSize.width() + symbolLabelGap;
    }
    if (text.isEmpty())
        return;
    painter.setPen(ink);
    painter.drawText(QRect(x, box.top(), metrics.horizontalAdvance(text) + 1, box.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}

BorderedButton::BorderedButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
}

QSize BorderedButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    if (!icon().isNull() && !text().isEmpty())
        size.rwidth() += symbolLabelGap - styleIconSpacing;
    return size;
}

void BorderedButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString title = option.text;
    const QIcon symbol = option.icon;
    // The style draws the bezel and focus; the label is ours.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    paintSymbolLabel(painter, box, symbol, mode, iconSize(), title, palette().color(QPalette::ButtonText));
}

namespace {

// Turns Return and Enter into the Space presses every button already answers.
class ReturnAsSpace final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(watched, &space);
        return true;
    }
};

class ClickHidesFocusRing final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            static_cast<QWidget*>(watched)->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        return false;
    }
};

}  // namespace

void ringOnlyForKeyboardFocus(QWidget& control)
{
    control.installEventFilter(new ClickHidesFocusRing(&control));
}

void pressOnReturn(QAbstractButton& button)
{
    button.installEventFilter(new ReturnAsSpace(&button));
}

bool showsFocusRing(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

ProminentButton::ProminentButton(int labelWidth, const QString& title, QWidget* parent)
    : QPushButton(parent), labelWidth_(labelWidth), title_(title)
{
    // The title is set only now that the button is whole: a title set by the base class would
    // have assistive technology meet a plain push button, without this one's states.
    setText(title);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProminentButton::setAvailable(bool available)
{
    if (available_ == available)
        return;
    available_ = available;
    // Out of the Tab order while unavailable, unless it is where the window's keys are (also
    // while a dialog of the window has them): it keeps them, busy, until it acts again.
    if (available)
        setFocusPolicy(Qt::StrongFocus);
    else if (!hasFocus() && window()->focusWidget() != this)
        setFocusPolicy(Qt::NoFocus);
    if (!available && isDown())
        setDown(false);
    update();
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent stateEvent(this, changed);
    QAccessible::updateAccessibility(&stateEvent);
}

void ProminentButton::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

int ProminentButton::labelFrameWidth() const
{
    return std::max(labelWidth_, symbolLabelWidth(fontMetrics(), icon(), iconSize(), title_));
}

QSize ProminentButton::sizeHint() const
{
    // The style's push-button margins around the label's frame, as tall as an ordinary push
    // button of the same font.
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize bezel = style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(labelFrameWidth(), 0), this);
    return {bezel.width(), QPushButton::sizeHint().height()};
}

bool ProminentButton::event(QEvent* event)
{
    if (!available_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Tab and the like still move focus away; a press does nothing.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key != Qt::Key_Space && key != Qt::Key_Select)
                    break;
            }
            event->accept();
            return true;
        }
        default: break;
        }
    }
    return QPushButton::event(event);
}

void ProminentButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // A dialog or the alert taking the keys leaves it the window's focus.
    if (!available_ && window()->focusWidget() != this)
        setFocusPolicy(Qt::NoFocus);
}

QColor ProminentButton::fillColour() const
{
    return available_ ? drawing::colours::accentFill(palette())
                      : drawing::colours::withOpacity(drawing::colours::primary(palette()), disabledFillOpacity);
}

QColor ProminentButton::inkColour() const
{
    return available_ ? palette().color(QPalette::Active, QPalette::HighlightedText)
                      : drawing::colours::withOpacity(drawing::colours::primary(palette()), disabledInkOpacity);
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // As tall as the bordered button's bezel beside it in the bar.
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = fillColour();
    if (isDown())
        fill = fill.darker(115);
    painter.fillPath(drawing::continuousRoundedRect(bezel, bezelRadius), fill);
    if (!available_) {
        // A hairline keeps the neutral bezel readable as a button on any background.
        painter.setPen(
            QPen(drawing::colours::withOpacity(drawing::colours::primary(palette()), disabledFillOpacity), 1));
        painter.drawPath(drawing::continuousRoundedRect(bezel, bezelRadius));
    }
    if (showsFocusRing(*this)) {
        // Inside the bezel, in the ink's colour: an accent ring would vanish on the accent fill.
        painter.setPen(QPen(drawing::colours::withOpacity(inkColour(), 0.8), 1.5));
        painter.drawPath(drawing::continuousRoundedRect(bezel.adjusted(2, 2, -2, -2), bezelRadius - 2));
    }
    // Without a title the button holds other content (the spinner), so no symbol either.
    if (!text().isEmpty())
        paintSymbolLabel(painter, rect(), icon(), available_ ? QIcon::Normal : QIcon::Disabled, iconSize(), text(),
                         inkColour());
}

}  // namespace glyphmill::window::views
