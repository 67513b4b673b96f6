/*
 * Restyles widgets by copying their current font or palette and changing only the size and weight
 * or the text colour.
 */
#include "window/views/text_style.hpp"

#include <QPalette>
#include <QWidget>

namespace glyphmill::window::views {

QFont sizedFont(const QWidget& widget, int pixelSize, QFont::Weight weight)
{
    QFont font = widget.font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void setTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    // Setting all three groups keeps the colour when the window turns inactive or the widget is
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, colour);
    widget.setPalette(palette);
}

}  // namespace glyphmill::window::views
