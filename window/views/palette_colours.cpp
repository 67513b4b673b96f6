/*
 * Derives the window's colours from a palette, with opacities that multiply: a colour of alpha 0.5
 * taken at 0.5 ends at 0.25.
 */
#include "window/views/palette_colours.hpp"

namespace glyphmill::views::colours {

QColor primary(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor secondary(const QPalette& palette)
{
    return withOpacity(primary(palette), secondaryOpacity);
}

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

}  // namespace glyphmill::views::colours
