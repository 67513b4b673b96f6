#pragma once

#include <QImage>

namespace glyphmill::window::drawing {

// A soft shadow for an image: its alpha, blurred, in black at `opacity`, grown by `margin`
// device pixels on every side.
QImage softShadow(const QImage& image, qreal opacity, int blurRadius, int margin);

}  // namespace glyphmill::window::drawing
