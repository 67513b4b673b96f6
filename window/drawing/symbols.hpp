#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

namespace glyphmill::window::drawing {

// Our own drawings of the small pictures the window shows, sized by a font like text.
enum class Symbol {
    AppBadgeCheckmark,  // "app.badge.checkmark": an app tile with a ticked badge
    PhotoBadgePlus,     // "photo.badge.plus": a photo with an add badge
    Folder,             // "folder"
    WandAndStars,       // "wand.and.stars"
    Sizes,              // three squares of growing size from one corner: an icon's sizes
};

// The box the symbol takes when drawn in `font` (its pixel size is the em).
QSizeF symbolSize(Symbol symbol, const QFont& font);

// Draws the symbol centred in `box`, as large as `font` makes it, in one colour. Heavier font
// weights draw thicker lines.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QFont& font, const QColor& colour);

// An icon for buttons: the symbol in `colour`, or in `disabledColour` for a disabled button.
QIcon symbolIcon(Symbol symbol, const QFont& font, const QColor& colour, const QColor& disabledColour);

}  // namespace glyphmill::window::drawing
