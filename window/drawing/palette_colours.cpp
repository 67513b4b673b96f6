#include "window/drawing/palette_colours.hpp"

namespace glyphmill::window::drawing::colours {

namespace {
// A disabled widget dims its own ink from these; the colours themselves stay the window's.
QPalette::ColorGroup groupOf(const QPalette& palette)
{
    return palette.currentColorGroup() == QPalette::Disabled ? QPalette::Active : palette.currentColorGroup();
}
}  // namespace

QColor primary(const QPalette& palette)
{
    return palette.color(groupOf(palette), QPalette::WindowText);
}

QColor accent(const QPalette& palette)
{
    return palette.color(groupOf(palette), QPalette::Highlight);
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

}  // namespace glyphmill::window::drawing::colours
