/*
 * Turns an image's alpha into a larger, blurred, black picture. softShadow copies the alpha as
 * floats into the middle of a buffer widened by the margin, lets boxBlur rework that buffer in
 * place, rows then columns, three times, and only then writes pixels. Staying in floats until the
 * end avoids rounding to whole alpha steps between passes.
 */
#include "window/drawing/soft_shadow.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace glyphmill::window::drawing {

namespace {

// One pass of a running-sum box blur along rows (step 1) or columns (step = width).
void boxBlur(std::vector<float>& values, int width, int height, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    // Sums read from this copy, because the results overwrite pixels that later windows still
    // need.
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        float* first = values.data() + (alongRows ? std::size_t(l) * width : std::size_t(l));
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = first[std::size_t(i) * step];
        float sum = 0;
        const float norm = 1.0f / float(2 * radius + 1);
        auto at = [&](int i) { return i < 0 || i >= length ? 0.0f : line[std::size_t(i)]; };
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            first[std::size_t(i) * step] = sum * norm;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

}  // namespace

QImage softShadow(const QImage& image, qreal opacity, int blurRadius, int margin)
{
    const QImage alpha = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = alpha.width() + 2 * margin;
    const int height = alpha.height() + 2 * margin;
    std::vector<float> values(std::size_t(width) * height, 0.0f);
    for (int y = 0; y < alpha.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            values[std::size_t(y + margin) * width + std::size_t(x + margin)] = float(qAlpha(row[x])) / 255.0f;
    }
    // Three box passes each way approach a Gaussian whose spread is about half the radius.
    const int box = std::max(1, int(std::lround(blurRadius / 2.0)));
    // Three passes reach 3 × box pixels: blurRadius 12 gives box 6 and a spread of 18. A smaller
    // margin cuts the faint rim off.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(values, width, height, box, true);
        boxBlur(values, width, height, box, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(values[std::size_t(y) * width + std::size_t(x)], 0.0f, 1.0f);
            // Black stays zero at every alpha, so this is already premultiplied. The opacity must
            // lie within 0 to 1, since only the coverage is clamped.
            row[x] = qRgba(0, 0, 0, int(std::lround(a * opacity * 255)));
        }
    }
    return shadow;
}

}  // namespace glyphmill::window::drawing
