/*
 * Paints the application's icon in layers onto a transparent square: a rounded gradient tile, a
 * faint checkerboard at 48 pixels and up, then a white symbol on top. appIcon runs that painting
 * once per listed size and gathers the results in one QIcon, so each of those sizes is drawn
 * afresh instead of scaled.
 */
#include "app/app_icon.hpp"

#include <QLinearGradient>
#include <QPainter>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/symbols.hpp"

namespace glyphmill::app {

QImage appIconImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A tile a little inside the canvas, as desktop icon sets expect.
    const qreal margin = side * 0.06;
    const QRectF tile(margin, margin, side - 2 * margin, side - 2 * margin);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0x5b, 0x6c, 0xf0));
    fill.setColorAt(1.0, QColor(0x8a, 0x3f, 0xd8));
    painter.fillPath(window::drawing::continuousRoundedRect(tile, tile.width() * 0.225), fill);

    // A faint grid of small squares: the glyphs the mill turns out.
    if (side >= 48) {
        QColor faint(255, 255, 255, 28);
        // Each square fills the middle 40% of its cell. At side 256 the tile is 225.28 wide, a
        // cell 28.16 and a square about 11.3.
        const qreal cell = tile.width() / 8;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if ((row + column) % 2 == 0)
                    painter.fillRect(QRectF(tile.left() + column * cell + cell * 0.3,
                                            tile.top() + row * cell + cell * 0.3, cell * 0.4, cell * 0.4),
                                     faint);
    }

    QFont font;
    // QFont refuses a pixel size of 0, which truncation would give at side 1: 0.88 * 0.56 is 0.49.
    font.setPixelSize(std::max(1, int(tile.height() * 0.56)));
    font.setWeight(QFont::DemiBold);
    window::drawing::drawSymbol(painter, window::drawing::Symbol::WandAndStars, tile, font, Qt::white);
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
