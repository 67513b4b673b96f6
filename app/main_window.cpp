#include "app/main_window.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "app/window_controls.hpp"
#include "window/texts.hpp"

namespace glyphmill::app {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// Frameless, the window is still a frame to assistive technology, named by its title; Qt would
// expose a plain widget window as a filler, whose activation it never tells.
QAccessibleInterface* windowInterface(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<MainWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

}  // namespace

MainWindow::MainWindow(const window::ContentView::ServicesFactory& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    static const bool accessible = [] {
        QAccessible::installFactory(&windowInterface);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(window::texts::applicationName);
    // The content keeps itself at least 620 × 560 and as tall as its sections need; the
    // window's own minimum follows from its layout.
    content_ = new window::ContentView(services, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    controls_ = new WindowControls(this);
    controls_->raise();

    // Presses that no control takes reach the content's background; they move or resize.
    content_->installEventFilter(this);
    content_->setMouseTracking(true);
    resize(sizeHint().expandedTo(minimumSizeHint()));
}

Qt::Edges MainWindow::edgesAt(QPoint position) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != content_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() == Qt::NoButton)
            content_->setCursor(cursorFor(edgesAt(mapFromGlobal(move->globalPosition().toPoint()))));
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton || !windowHandle())
            return false;
        const Qt::Edges edges = edgesAt(mapFromGlobal(press->globalPosition().toPoint()));
        const bool started = edges ? windowHandle()->startSystemResize(edges) : windowHandle()->startSystemMove();
        return started;
    }
    return false;
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    controls_->raise();
}

}  // namespace glyphmill::app
