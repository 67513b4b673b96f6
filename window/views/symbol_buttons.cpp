#include "window/views/symbol_buttons.hpp"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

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

ProminentButton::ProminentButton(int width, QWidget* parent) : QPushButton(parent), width_(width)
{
    setAutoDefault(false);
}

QSize ProminentButton::sizeHint() const
{
    // As tall as an ordinary push button of the same font; only the width is fixed.
    return {width_, QPushButton::sizeHint().height()};
}

QColor ProminentButton::fillColour() const
{
    return isEnabled() ? drawing::colours::accent(palette()) : drawing::colours::withOpacity(drawing::colours::primary(palette()), disabledFillOpacity);
}

QColor ProminentButton::inkColour() const
{
    return isEnabled() ? palette().color(QPalette::Active, QPalette::HighlightedText)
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
    if (!isEnabled()) {
        // A hairline keeps the neutral bezel readable as a button on any background.
        painter.setPen(QPen(drawing::colours::withOpacity(drawing::colours::primary(palette()), disabledFillOpacity), 1));
        painter.drawPath(drawing::continuousRoundedRect(bezel, bezelRadius));
    }
    if (hasFocus()) {
        // Inside the bezel, in the ink's colour: an accent ring would vanish on the accent fill.
        painter.setPen(QPen(drawing::colours::withOpacity(inkColour(), 0.8), 1.5));
        painter.drawPath(drawing::continuousRoundedRect(bezel.adjusted(2, 2, -2, -2), bezelRadius - 2));
    }
    // Without a title the button holds other content (the spinner), so no symbol either.
    if (!text().isEmpty())
        paintSymbolLabel(painter, rect(), icon(), isEnabled() ? QIcon::Normal : QIcon::Disabled, iconSize(), text(),
                         inkColour());
}

}  // namespace glyphmill::window::views
