/*
 * Draws one symbol in a widget whose size is fixed at construction from the symbol measured in its
 * font. The tint is looked up in the palette at each paint, so a repaint picks up palette changes.
 */
#include "window/views/symbol_widget.hpp"

#include <QPainter>

#include <cmath>

#include "window/drawing/palette_colours.hpp"

namespace glyphmill::window::views {

SymbolWidget::SymbolWidget(drawing::Symbol symbol, int pixelSize, QFont::Weight weight, SymbolTint tint,
                           QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    setFont(f);
    // Has to follow setFont(), because sizeHint() measures the symbol with font().
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SymbolWidget::sizeHint() const
{
    const QSizeF size = drawing::symbolSize(symbol_, font());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void SymbolWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor colour =
        tint_ == SymbolTint::Accent ? drawing::colours::accent(palette()) : drawing::colours::secondary(palette());
    drawing::drawSymbol(painter, symbol_, rect(), font(), colour);
}

}  // namespace glyphmill::window::views
