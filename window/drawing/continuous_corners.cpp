#include "window/drawing/continuous_corners.hpp"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glyphmill::window::drawing {

namespace {

constexpr qreal spanPerRadius = 1.528;
// With this exponent the quarter superellipse spanning 1.528 r passes through the midpoint of a
// circular corner of radius r, and its curvature falls to zero where it meets the edges.
constexpr qreal exponent = 3.26;
constexpr int stepsPerCorner = 24;

// Appends one corner. `corner` is the rectangle's corner point, `alongFirst` and `alongSecond`
// the unit directions from it along the edge the path arrives on and the one it leaves by.
void appendCorner(QPainterPath& path, QPointF corner, QPointF alongFirst, QPointF alongSecond, qreal span)
{
    const QPointF centre = corner + (alongFirst + alongSecond) * span;
    for (int i = 0; i <= stepsPerCorner; ++i) {
        const qreal t = (std::numbers::pi / 2) * i / stepsPerCorner;
        // t = 0 is the point on the first edge, t = pi/2 the point on the second edge.
        const qreal a = std::pow(std::cos(t), 2 / exponent);
        const qreal b = std::pow(std::sin(t), 2 / exponent);
        const QPointF point = centre - alongSecond * (span * a) - alongFirst * (span * b);
        path.lineTo(point);
    }
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal span = std::clamp(radius * spanPerRadius, 0.0, std::min(r.width(), r.height()) / 2);
    if (span <= 0) {
        path.addRect(r);
        return path;
    }
    const QPointF right(1, 0), left(-1, 0), down(0, 1), up(0, -1);
    path.moveTo(r.left() + span, r.top());
    appendCorner(path, r.topRight(), left, down, span);
    appendCorner(path, r.bottomRight(), up, left, span);
    appendCorner(path, r.bottomLeft(), right, up, span);
    appendCorner(path, r.topLeft(), down, right, span);
    path.closeSubpath();
    return path;
}

}  // namespace glyphmill::window::drawing
