/*
 * Measures and paints a label's text through one layout routine, so the height reported for a
 * width matches the lines drawn at that width. Size hints lay the text out unbounded, while
 * heightForWidth() and painting wrap it to a given width.
 */
#include "window/views/wrapping_label.hpp"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace glyphmill::window::views {

namespace {

// Lays the text out in lines of `width` (unbounded when negative) and returns its height;
// draws it when given a painter.
qreal layOut(const QString& source, const QFont& font, qreal width, QPainter* painter = nullptr,
             qreal* widest = nullptr)
{
    QString text = source;
    // QTextLayout breaks lines at LineSeparator, not at a newline character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Only measuring calls pass a negative width; centring within so wide a line would put drawn
    // text far out of view.
    const qreal lineWidth = width < 0 ? std::numeric_limits<qreal>::max() / 4 : width;
    qreal height = 0;
    qreal longest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // The natural width is that of the text itself, not of the line it is centred in.
        longest = std::max(longest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest)
        *widest = longest;
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    return height;
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

int WrappingLabel::heightForWidth(int width) const
{
    // Clamped to 1 because layOut() takes a negative width as unbounded.
    return int(std::ceil(layOut(text(), font(), std::max(width, 1))));
}

QSize WrappingLabel::sizeHint() const
{
    qreal widest = 0;
    const qreal height = layOut(text(), font(), -1, nullptr, &widest);
    return {int(std::ceil(widest)), int(std::ceil(height))};
}

int WrappingLabel::heightOfLines(int lines) const
{
    // Starts with one line, so 3 gives three stacked Ms, and 0 or less still gives the height of
    // one.
    QString text = QStringLiteral("M");
    for (int line = 1; line < lines; ++line)
        text += QStringLiteral("\nM");
    return int(std::ceil(layOut(text, font(), -1)));
}

QSize WrappingLabel::minimumSizeHint() const
{
    // Any width will do: the text takes more lines instead.
    return {0, fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layOut(text(), font(), width(), &painter);
}

}  // namespace glyphmill::window::views
