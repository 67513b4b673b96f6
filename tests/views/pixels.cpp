/*
 * Colour arithmetic and pixel lookup for view tests, which compute the colour a spot should have
 * and compare it with a grab.
 */
#include "tests/views/pixels.hpp"

#include <cstdlib>

namespace glyphmill::testing {

QColor blended(const QColor& under, const QColor& over)
{
    const qreal a = over.alphaF();
    // Adding 0.5 makes the cut to int round to nearest: 0 under 255 at alpha 0.5 gives 128, not
    // 127.
    auto mix = [a](int below, int above) { return int(below * (1 - a) + above * a + 0.5); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

bool nearColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& colour)
{
    return colour.name(QColor::HexArgb).toStdString();
}

QColor pixelOf(const QImage& grabOfRoot, const QWidget& root, const QWidget& widget, QPoint at)
{
    // mapTo needs `root` to be an ancestor of `widget`. The result is used directly as an image
    // pixel, which fits a grab with a device pixel ratio of 1.
    const QPoint inRoot = widget.mapTo(&root, at);
    return grabOfRoot.pixelColor(inRoot);
}

}  // namespace glyphmill::testing
