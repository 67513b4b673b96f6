#pragma once

#include <QColor>
#include <QPalette>

// The window's few colours, all taken from the widget palette so light and dark desktops both
// look right. Opacities are fractions of 1.
namespace glyphmill::window::drawing::colours {

QColor primary(const QPalette& palette);
QColor accent(const QPalette& palette);
// The dimmer variant of the primary colour used for secondary text and symbols: the primary
// colour at `secondaryOpacity`, or as much more opaque as it takes to stand out from the
// window's colour by `readableContrast`.
QColor secondary(const QPalette& palette);
// The fill of the prominent button behind its text (the palette's highlighted text): the
// accent, or the darker (for a light text, else lighter) shade of it nearest to it on which
// that text stands out by `readableContrast`.
QColor accentFill(const QPalette& palette);
QColor withOpacity(QColor colour, qreal opacity);

// `ink` laid over the opaque `background`.
QColor over(const QColor& background, const QColor& ink);
// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black and white), as the
// web's accessibility guidelines define it.
double contrastRatio(const QColor& a, const QColor& b);

// Opacity of the secondary style relative to the primary colour.
inline constexpr qreal secondaryOpacity = 0.55;
// The least contrast of text to what is behind it (for text under 18 points); a little above
// the guidelines' 4.5, for the faint tints drawn between the window's colour and the text.
inline constexpr double readableContrast = 4.7;

}  // namespace glyphmill::window::drawing::colours
