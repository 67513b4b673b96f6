#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace glyphmill::window::views {

// The widget's own font at a pixel size and weight, the family left to the desktop.
QFont sizedFont(const QWidget& widget, int pixelSize, QFont::Weight weight);

// Makes a label-like widget draw its text in `colour`.
void setTextColour(QWidget& widget, const QColor& colour);

}  // namespace glyphmill::window::views
