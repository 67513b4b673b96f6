#include "window/views/picture_slot.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "window/state/derived.hpp"
#include "window/views/continuous_corners.hpp"
#include "window/views/palette_colours.hpp"
#include "window/views/symbols.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::views {

namespace derived = window::derived;

PictureSlot::PictureSlot(std::shared_ptr<window::WindowState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state))
{
    setFixedSize(side, side);
    setFont(sizedFont(*this, 67, QFont::Light));
    // A replaced picture is let go of at once, not kept alive by the last rendering.
    connect(state_.get(), &window::WindowState::previewImageChanged, this, [this] {
        renderedFrom_.reset();
        rendered_ = QImage();
        update();
    });
}

QImage PictureSlot::renderedPreview(qreal scale) const
{
    if (!derived::showsPreview(*state_))
        return {};
    if (renderedFrom_ == state_->previewImage() && renderedScale_ == scale)
        return rendered_;
    const image::Picture& picture = *state_->previewImage();
    if (picture.width == 0 || picture.height == 0)
        return {};
    const QImage source(picture.rgba.data(), int(picture.width), int(picture.height), int(picture.rowBytes()),
                        QImage::Format_RGBA8888);
    const QSize box = (QSizeF(side, side) * scale).toSize();
    const QImage fitted = source.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage result(box, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), cornerRadius * scale));
    painter.drawImage((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted);
    painter.end();
    result.setDevicePixelRatio(scale);
    renderedFrom_ = state_->previewImage();
    renderedScale_ = scale;
    rendered_ = result;
    return result;
}

void PictureSlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (derived::showsPreview(*state_)) {
        painter.drawImage(QPointF(0, 0), renderedPreview(devicePixelRatioF()));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect(), cornerRadius),
                     colours::withOpacity(colours::primary(palette()), placeholderOpacity));
    drawSymbol(painter, Symbol::PhotoBadgePlus, rect(), font(), colours::secondary(palette()));
}

namespace {

// One pass of a running-sum box blur along rows (step 1) or columns (step = width).
void boxBlur(std::vector<float>& values, int width, int height, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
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
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(values, width, height, box, true);
        boxBlur(values, width, height, box, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(values[std::size_t(y) * width + std::size_t(x)], 0.0f, 1.0f);
            row[x] = qRgba(0, 0, 0, int(std::lround(a * opacity * 255)));
        }
    }
    return shadow;
}

}  // namespace glyphmill::views
