/*
 * Derives the window's inks and button fill from the given palette, keeping no state. Adjusted
 * colours are searched in small steps until their contrast suffices. The ratio ignores alpha, so a
 * translucent ink is blended over its background before being measured.
 */
#include "window/drawing/palette_colours.hpp"

#include <algorithm>
#include <cmath>

namespace glyphmill::window::drawing::colours {

namespace {
// A disabled widget dims its own ink from these; the colours themselves stay the window's.
QPalette::ColorGroup groupOf(const QPalette& palette)
{
    // Inactive passes through unchanged; only Disabled is swapped.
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
    const QColor window = palette.color(groupOf(palette), QPalette::Window);
    qreal opacity = secondaryOpacity;
    // Black on white already gives about 4.76 at 0.55, so the loop is skipped; weaker pairs climb
    // until full opacity, even if still short.
    while (opacity < 1 &&
           contrastRatio(over(window, withOpacity(primary(palette), opacity)), window) < readableContrast)
        opacity = std::min(1.0, opacity + 0.01);
    return withOpacity(primary(palette), opacity);
}

QColor accentFill(const QPalette& palette)
{
    const QColor text = palette.color(groupOf(palette), QPalette::HighlightedText);
    const bool lightText = text.lightnessF() >= 0.5;
    QColor fill = accent(palette);
    // Each step scales the HSV value by about 1.02; the cap ends the search even when the contrast
    // is not reached.
    for (int step = 0; step < 100 && contrastRatio(fill, text) < readableContrast; ++step)
        fill = lightText ? fill.darker(102) : fill.lighter(102);
    return fill;
}

QColor over(const QColor& background, const QColor& ink)
{
    const qreal a = ink.alphaF();
    return QColor::fromRgbF(float(ink.redF() * a + background.redF() * (1 - a)),
                            float(ink.greenF() * a + background.greenF() * (1 - a)),
                            float(ink.blueF() * a + background.blueF() * (1 - a)));
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Ordering by luminance makes the arguments interchangeable; black and white give 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withOpacity(QColor colour, qreal opacity)
{
    // Scales the existing alpha: 0.5 given 0.5 becomes 0.25.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

}  // namespace glyphmill::window::drawing::colours
