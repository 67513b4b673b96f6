#pragma once

#include <QPainterPath>
#include <QRectF>

namespace glyphmill::window::drawing {

// A rounded rectangle whose corners blend into the straight edges with continuous curvature
// (a squircle-like corner) instead of a circular arc. Each corner is a quarter superellipse
// that starts 1.528 × radius from the corner, the span at which its midpoint lies where a
// circular corner of that radius would; short sides shrink the span to half the side.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

}  // namespace glyphmill::window::drawing
