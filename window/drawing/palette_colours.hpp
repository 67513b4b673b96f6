#pragma once

#include <QColor>
#include <QPalette>

// The window's few colours, all taken from the widget palette so light and dark desktops both
// look right. Opacities are fractions of 1.
namespace glyphmill::window::drawing::colours {

QColor primary(const QPalette& palette);
QColor accent(const QPalette& palette);
// The dimmer variant of the primary colour used for secondary text and symbols.
QColor secondary(const QPalette& palette);
QColor withOpacity(QColor colour, qreal opacity);

// Opacity of the secondary style relative to the primary colour.
inline constexpr qreal secondaryOpacity = 0.55;

}  // namespace glyphmill::window::drawing::colours
