/*
 * Paints a fixed square that holds either the state's preview or a placeholder tile with a symbol.
 * Painting asks renderedPreview for an image at the screen's density, which is scaled and clipped
 * once and then reused until the picture or the scale differs. A change of preview empties that
 * cache and asks for a repaint.
 */
#include "window/views/picture_slot.hpp"

#include <QPainter>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/drawing/symbols.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::window::views {

PictureSlot::PictureSlot(std::shared_ptr<state::WindowState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state))
{
    setFixedSize(side, side);
    setFont(sizedFont(*this, 67, QFont::Light));
    // A replaced picture is let go of at once, not kept alive by the last rendering.
    connect(state_.get(), &state::WindowState::previewImageChanged, this, [this] {
        renderedFrom_.reset();
        rendered_ = QImage();
        update();
    });
}

QImage PictureSlot::renderedPreview(qreal scale) const
{
    if (!state_->previewImage())
        return {};
    if (renderedFrom_ == state_->previewImage() && renderedScale_ == scale)
        return rendered_;
    const image::Picture& picture = *state_->previewImage();
    if (picture.width == 0 || picture.height == 0)
        return {};
    // Wraps the picture's bytes without copying them, so the picture must outlive this image; the
    // result drawn below owns its own pixels.
    const QImage source(picture.rgba.data(), int(picture.width), int(picture.height), int(picture.rowBytes()),
                        QImage::Format_RGBA8888);
    // In device pixels: 210 units at a scale of 1.5 make a box of 315.
    const QSize box = (QSizeF(side, side) * scale).toSize();
    const QImage fitted = source.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage result(box, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(drawing::continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), cornerRadius * scale));
    // Centres the side that falls short: a 400 × 200 picture at scale 1 becomes 210 × 105 and
    // starts 52 down.
    painter.drawImage((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted);
    painter.end();
    // Set only after painting, so the coordinates above count device pixels.
    result.setDevicePixelRatio(scale);
    renderedFrom_ = state_->previewImage();
    renderedScale_ = scale;
    rendered_ = result;
    return result;
}

void PictureSlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (state_->previewImage()) {
        painter.drawImage(QPointF(0, 0), renderedPreview(devicePixelRatioF()));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(drawing::continuousRoundedRect(rect(), cornerRadius),
                     drawing::colours::withOpacity(drawing::colours::primary(palette()), placeholderOpacity));
    drawing::drawSymbol(painter, drawing::Symbol::PhotoBadgePlus, rect(), font(),
                        drawing::colours::secondary(palette()));
}

}  // namespace glyphmill::window::views
