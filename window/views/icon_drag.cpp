#include "window/views/icon_drag.hpp"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace glyphmill::window::views {

IconDragSource::IconDragSource(std::shared_ptr<state::WindowState> state, IconDragData dragData, QObject* parent)
    : QObject(parent), state_(std::move(state)), dragData_(std::move(dragData))
{
    connect(state_.get(), &state::WindowState::generatedICNSURLChanged, this, &IconDragSource::refresh);
}

void IconDragSource::addHandle(QWidget& handle)
{
    handles_.append(&handle);
    handle.installEventFilter(this);
    refresh();
}

void IconDragSource::refresh()
{
    const bool draggable = state_->generatedICNSURL().has_value();
    for (QWidget* handle : handles_) {
        if (!handle)
            continue;
        if (draggable)
            handle->setCursor(Qt::OpenHandCursor);
        else
            handle->unsetCursor();
    }
    if (!draggable)
        pressedOn_.clear();
}

bool IconDragSource::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWidget*>(watched);
    if (!handle || !state_->generatedICNSURL())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            break;
        pressedOn_ = handle;
        pressedAt_ = press->position().toPoint();
        // Taken here, so the moves that follow come to the handle rather than to the window
        // behind it, which would move itself.
        return true;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (pressedOn_ == handle && (move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            pressedOn_.clear();
            startDrag(*handle);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: pressedOn_.clear(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void IconDragSource::startDrag(QWidget& from)
{
    const auto icon = state_->generatedICNSURL();
    if (!icon || !dragData_)
        return;
    std::unique_ptr<QMimeData> data = dragData_(*icon);
    if (!data)
        return;
    auto* drag = new QDrag(&from);
    drag->setMimeData(data.release());
    if (!picture_.isNull()) {
        drag->setPixmap(picture_);
        drag->setHotSpot(QPoint(int(picture_.width() / picture_.devicePixelRatio() / 2),
                                int(picture_.height() / picture_.devicePixelRatio() / 2)));
    }
    from.setCursor(Qt::ClosedHandCursor);
    // The window may close while the drag runs its own event loop.
    const QPointer<IconDragSource> alive(this);
    // A copy only: a file manager offered a move would take our file away from where the
    // status says it is.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (alive)
        refresh();
}

}  // namespace glyphmill::window::views
