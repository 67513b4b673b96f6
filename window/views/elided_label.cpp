/*
 * Keeps the full text and shortens it afresh at each paint, so widening the label brings hidden
 * characters back.
 */
#include "window/views/elided_label.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace glyphmill::window::views {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    // The ignored width keeps a long text from widening the window; the fixed height is one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    // Setting the same text again costs no new layout or repaint.
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

}  // namespace glyphmill::window::views
