#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "window/state/window_state.hpp"

class QMimeData;

namespace glyphmill::window::views {

// What a drag of the made icon carries, from its path.
using IconDragData = std::function<std::unique_ptr<QMimeData>(const desktop::FilePath&)>;

// Lets the made icon be dragged out of the window, while it exists, from each widget it is
// given: a press and a move of the drag distance start a drag of the icon's file that offers a
// copy only, so whatever takes it (a file manager, a terminal, an editor) never moves our file
// away. The pointer shows an open hand over those widgets while there is an icon to drag.
class IconDragSource : public QObject {
    Q_OBJECT

public:
    IconDragSource(std::shared_ptr<state::WindowState> state, IconDragData dragData, QObject* parent = nullptr);

    void addHandle(QWidget& handle);
    // What the pointer carries during a drag; nothing by default.
    void setDragPicture(const QPixmap& picture) { picture_ = picture; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void startDrag(QWidget& from);

    std::shared_ptr<state::WindowState> state_;
    IconDragData dragData_;
    QList<QPointer<QWidget>> handles_;
    QPixmap picture_;
    QPointer<QWidget> pressedOn_;
    QPoint pressedAt_;
};

}  // namespace glyphmill::window::views
