#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace glyphmill::app {

// The accent the icon is drawn in: Qt's own highlight blue, the window's accent on desktops
// that give Qt none.
inline const QColor appIconAccent = QColor(0x30, 0x8c, 0xc6);

// The application's icon, drawn by our own code at any size: the window's header badge (its
// tinted tile and its symbol, in the badge's proportions) as it shows in a light window.
QImage appIconImage(int side);
QIcon appIcon();

}  // namespace glyphmill::app
