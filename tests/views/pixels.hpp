#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <string>

namespace glyphmill::testing {

// `over` drawn on an opaque `under` with source-over blending.
QColor blended(const QColor& under, const QColor& over);

// Whether two colours differ by at most `tolerance` in each of red, green and blue.
bool nearColour(const QColor& a, const QColor& b, int tolerance);
std::string describe(const QColor& colour);

// The pixel at a point of `widget`, in the coordinates of `widget`, from a grab of `root`.
QColor pixelOf(const QImage& grabOfRoot, const QWidget& root, const QWidget& widget, QPoint at);

}  // namespace glyphmill::testing
