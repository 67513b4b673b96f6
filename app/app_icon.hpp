#pragma once

#include <QIcon>
#include <QImage>

namespace glyphmill::app {

// The application's icon, drawn by our own code at any size.
QImage appIconImage(int side);
QIcon appIcon();

}  // namespace glyphmill::app
