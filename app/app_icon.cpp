#include "app/app_icon.hpp"

#include <QPainter>

#include <algorithm>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/symbols.hpp"
#include "window/views/header_view.hpp"

namespace glyphmill::app {

namespace {

// The badge's tint over white: opaque, so the icon reads the same on any panel or desktop.
QColor opaqueTint()
{
    const qreal opacity = window::views::HeaderView::badgeTintOpacity;
    auto mix = [&](int channel) { return int(std::lround(channel * opacity + 255 * (1 - opacity))); };
    return QColor(mix(appIconAccent.red()), mix(appIconAccent.green()), mix(appIconAccent.blue()));
}

}  // namespace

QImage appIconImage(int side)
{
    using window::views::HeaderView;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Everything in the badge's own units, scaled to the icon's side.
    const qreal scale = qreal(side) / HeaderView::badgeSide;
    const QRectF tile(0, 0, side, side);
    painter.fillPath(window::drawing::continuousRoundedRect(tile, HeaderView::badgeRadius * scale), opaqueTint());
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(HeaderView::badgeSymbolSize * scale))));
    font.setWeight(HeaderView::badgeSymbolWeight);
    window::drawing::drawSymbol(painter, HeaderView::badgeSymbol, tile, font, appIconAccent);
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(appIconImage(side)));
    return icon;
}

}  // namespace glyphmill::app
