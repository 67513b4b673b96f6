/*
 * Builds each symbol as one filled outline and paints it in a single colour at the size a font
 * gives. The small path helpers take em units and return thousandths of an em, shape joins and
 * cuts their results, and drawSymbol scales the finished outline down to pixels and centres it.
 * The icon engine works out a font size from the icon's rectangle and then goes through the same
 * drawSymbol, so icons and direct drawings look alike. Nothing is cached: every drawing builds its
 * outline again.
 */
#include "window/drawing/symbols.hpp"

#include <QIconEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTransform>

#include <cmath>

#include "window/drawing/continuous_corners.hpp"

namespace glyphmill::window::drawing {

namespace {

// Every symbol is designed in a box one em high; the width depends on the symbol.
qreal aspect(Symbol symbol)
{
    // Width divided by height. drawSymbol passes it to shape as the box width, and symbolSize and
    // the icon engine use it too, so changing a number here also moves the parts placed relative
    // to the right edge.
    switch (symbol) {
    case Symbol::AppBadgeCheckmark: return 1.0;
    case Symbol::PhotoBadgePlus: return 1.2;
    case Symbol::Folder: return 1.22;
    case Symbol::WandAndStars: return 1.0;
    case Symbol::Sizes: return 1.0;
    }
    return 1.0;
}

// Line width in em for a font weight: light fonts get hairlines, bold ones sturdy strokes.
qreal lineWidth(const QFont& font)
{
    const int weight = font.weight();  // 100 … 900
    // Weight 300 gives 0.045 em, 400 gives 0.057 and 700 gives 0.093.
    return 0.045 + (weight - 300) * 0.00012;
}

// Shapes are built in thousandths of an em: Qt flattens curves to a fixed absolute tolerance
// when it unites or subtracts paths, so unit-sized paths would come out as polygons.
constexpr qreal milli = 1000;

QPainterPath big(const QPainterPath& path)
{
    return QTransform::fromScale(milli, milli).map(path);
}

// Takes the path and the width in em but returns the outline in thousandths. Passing in a path
// that is already enlarged would scale it twice.
QPainterPath stroked(const QPainterPath& unitPath, qreal width)
{
    const QPainterPath path = big(unitPath);
    width *= milli;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre * milli, radius * milli, radius * milli);
    return path;
}

// Four-pointed sparkle, its points `radius` from the centre.
QPainterPath sparkle(QPointF c, qreal radius)
{
    // The control points lie 0.3 radius out on both axes, which pulls the sides inward: the middle
    // of a side sits 0.4 radius out on each axis, where a straight side would have 0.5.
    const qreal waist = radius * 0.3;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - radius);
    path.quadTo(c.x() + waist, c.y() - waist, c.x() + radius, c.y());
    path.quadTo(c.x() + waist, c.y() + waist, c.x(), c.y() + radius);
    path.quadTo(c.x() - waist, c.y() + waist, c.x() - radius, c.y());
    path.quadTo(c.x() - waist, c.y() - waist, c.x(), c.y() - radius);
    path.closeSubpath();
    return big(path);
}

// The filled shape of each symbol in a box `w` wide and 1 high (in thousandths), for line
// width `lw`.
QPainterPath shape(Symbol symbol, qreal w, qreal lw)
{
    switch (symbol) {
    case Symbol::AppBadgeCheckmark: {
        const QPointF badgeCentre(0.76, 0.24);
        const qreal badgeRadius = 0.24;
        QPainterPath tile = stroked(continuousRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.2), lw);
        // Clears a ring around the badge, about 0.08 em wide at weight 400 (1.4 × 0.057). This
        // must come before the union, or the badge would be cut away as well.
        tile = tile.subtracted(circle(badgeCentre, badgeRadius + lw * 1.4));
        QPainterPath tick;
        tick.moveTo(badgeCentre + QPointF(-0.11, 0.0));
        tick.lineTo(badgeCentre + QPointF(-0.03, 0.08));
        tick.lineTo(badgeCentre + QPointF(0.11, -0.08));
        // With a single colour to paint in, the tick is a hole that lets the background show
        // through.
        const QPainterPath badge = circle(badgeCentre, badgeRadius).subtracted(stroked(tick, lw * 0.9));
        return tile.united(badge);
    }
    case Symbol::PhotoBadgePlus: {
        // The badge touches the right and bottom edges of the box: with w = 1.2 its centre is
        // (0.95, 0.75) and its radius 0.25.
        const QPointF badgeCentre(w - 0.25, 0.75);
        const qreal badgeRadius = 0.25;
        const QRectF frame(0.04, 0.12, w - 0.24, 0.72);
        QPainterPath photo = stroked(continuousRoundedRect(frame, 0.12), lw);
        QPainterPath hills;
        hills.moveTo(frame.left() + 0.08, frame.bottom() - 0.1);
        hills.lineTo(frame.left() + 0.3, frame.top() + 0.34);
        hills.lineTo(frame.left() + 0.48, frame.bottom() - 0.22);
        hills.lineTo(frame.left() + 0.6, frame.top() + 0.44);
        hills.lineTo(frame.right() - 0.08, frame.bottom() - 0.1);
        photo = photo.united(stroked(hills, lw));
        photo = photo.united(circle(QPointF(frame.right() - 0.24, frame.top() + 0.2), 0.07));
        // Cut after the hills and the small disc have joined the frame, so that the ring clears
        // them too.
        photo = photo.subtracted(circle(badgeCentre, badgeRadius + lw * 1.4));
        QPainterPath plus;
        plus.moveTo(badgeCentre + QPointF(-0.12, 0));
        plus.lineTo(badgeCentre + QPointF(0.12, 0));
        plus.moveTo(badgeCentre + QPointF(0, -0.12));
        plus.lineTo(badgeCentre + QPointF(0, 0.12));
        const QPainterPath badge = circle(badgeCentre, badgeRadius).subtracted(stroked(plus, lw * 1.1));
        return photo.united(badge);
    }
    case Symbol::Folder: {
        const qreal left = 0.05, right = w - 0.05, top = 0.16, bottom = 0.86;
        QPainterPath outline;
        // Runs up the left side, over the raised tab, down its slope to the lower top edge, and
        // back round along the right side and the bottom.
        outline.moveTo(left, bottom - 0.08);
        outline.lineTo(left, top + 0.06);
        outline.quadTo(left, top, left + 0.06, top);
        outline.lineTo(left + 0.36, top);
        outline.lineTo(left + 0.46, top + 0.12);
        outline.lineTo(right - 0.06, top + 0.12);
        outline.quadTo(right, top + 0.12, right, top + 0.18);
        outline.lineTo(right, bottom - 0.08);
        outline.quadTo(right, bottom, right - 0.08, bottom);
        outline.lineTo(left + 0.08, bottom);
        outline.quadTo(left, bottom, left, bottom - 0.08);
        outline.closeSubpath();
        QPainterPath fold;
        fold.moveTo(left, top + 0.3);
        fold.lineTo(right, top + 0.3);
        return stroked(outline, lw).united(stroked(fold, lw));
    }
    case Symbol::WandAndStars: {
        QPainterPath wand;
        wand.moveTo(0.12, 0.9);
        wand.lineTo(0.62, 0.4);
        QPainterPath result = stroked(wand, lw * 1.5);
        // Continues the wand in the same direction with a thicker line.
        QPainterPath tip;
        tip.moveTo(0.62, 0.4);
        tip.lineTo(0.72, 0.3);
        result = result.united(stroked(tip, lw * 2.4));
        result = result.united(sparkle(QPointF(0.42, 0.2), 0.19));
        result = result.united(sparkle(QPointF(0.8, 0.62), 0.15));
        result = result.united(sparkle(QPointF(0.84, 0.14), 0.11));
        return result;
    }
    case Symbol::Sizes: {
        const qreal left = 0.08, bottom = 0.92;
        QPainterPath result;
        // The squares share their bottom left corner at (0.08, 0.92) and grow up and to the right;
        // the largest ends at 0.92 across and 0.08 from the top.
        for (const qreal side : {0.34, 0.59, 0.84})
            result = result.united(
                stroked(continuousRoundedRect(QRectF(left, bottom - side, side, side), 0.06 + side * 0.12), lw));
        return result;
    }
    }
    // Reached only by a value outside the enum; the empty path then draws nothing.
    return {};
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(Symbol symbol, QFont font, QColor colour, QColor disabledColour)
        : symbol_(symbol), font_(std::move(font)), colour_(colour), disabledColour_(disabledColour)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QColor colour = mode == QIcon::Disabled ? disabledColour_ : colour_;
        // As large as fits the icon's box, keeping the symbol's proportions.
        QFont font = font_;
        // A folder in a 24 × 24 box is limited by its width: 24 / 1.22 is 19.67, floored to 19
        // pixels. The lower bound of 1 keeps the pixel size valid for an empty box. Of the stored
        // font, the weight still counts, its size does not.
        const qreal em = std::min<qreal>(rect.height(), rect.width() / aspect(symbol_));
        font.setPixelSize(std::max(1, int(std::floor(em))));
        drawSymbol(*painter, symbol_, rect, font, colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size is in logical units: 16 × 16 at scale 2 makes 32 × 32 pixels. The ratio must be
        // set before the painter opens, so that paint can keep working in the 16 × 16 rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, and the symbol covers just part of it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    Symbol symbol_;
    QFont font_;
    QColor colour_;
    QColor disabledColour_;
};

}  // namespace

QSizeF symbolSize(Symbol symbol, const QFont& font)
{
    // pixelSize is -1 for a font set in points; those convert at 96 dots per inch, so 12 points
    // become 16 pixels.
    const qreal em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return {em * aspect(symbol), em};
}

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QFont& font, const QColor& colour)
{
    const QSizeF size = symbolSize(symbol, font);
    const qreal em = size.height();
    const QPointF origin = box.center() - QPointF(size.width() / 2, size.height() / 2);
    QTransform toBox;
    // Points are scaled first and then moved, although the calls read the other way round. The box
    // only sets the centre: a symbol larger than it is neither shrunk nor clipped.
    toBox.translate(origin.x(), origin.y());
    toBox.scale(em / milli, em / milli);
    const QPainterPath path = toBox.map(shape(symbol, aspect(symbol), lineWidth(font)));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

QIcon symbolIcon(Symbol symbol, const QFont& font, const QColor& colour, const QColor& disabledColour)
{
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, font, colour, disabledColour));
}

}  // namespace glyphmill::window::drawing
