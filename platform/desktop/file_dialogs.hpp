#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop/desktop_services.hpp"

namespace glyphmill::desktop {

// A fresh file dialog on every call, window-modal over the parent. The desktop's native dialog
// is used wherever Qt offers one.
class QtPictureDialog final {
public:
    explicit QtPictureDialog(QWidget* parent) : parent_(parent) {}
    void chooseSourcePicture(const FilePath& startFolder, DialogAnswer answer);

private:
    QPointer<QWidget> parent_;
};

class QtDestinationDialog final {
public:
    explicit QtDestinationDialog(QWidget* parent) : parent_(parent) {}
    void chooseDestinationFolder(const FilePath& startFolder, DialogAnswer answer);

private:
    QPointer<QWidget> parent_;
};

}  // namespace glyphmill::desktop
