#include "app/window_controls.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace glyphmill::app {

WindowControlButton::WindowControlButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind)
{
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    switch (kind_) {
    case Kind::Close: setAccessibleName(QStringLiteral("Cerrar")); break;
    case Kind::Minimise: setAccessibleName(QStringLiteral("Minimizar")); break;
    case Kind::Zoom: setAccessibleName(QStringLiteral("Ampliar")); break;
    }
    setToolTip(accessibleName());
}

void WindowControlButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void WindowControlButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update();
}

void WindowControlButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void WindowControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    switch (kind_) {
    case Kind::Close: fill = QColor(0xec, 0x5f, 0x5a); break;
    case Kind::Minimise: fill = QColor(0xe9, 0xb4, 0x3f); break;
    case Kind::Zoom: fill = QColor(0x5c, 0xbf, 0x56); break;
    }
    // Inactive windows show grey buttons, as a cue of which window has the keys.
    if (!window()->isActiveWindow() && !underMouse())
        fill = palette().color(QPalette::Mid);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(fill.darker(125), 0.8));
    painter.setBrush(fill);
    painter.drawEllipse(disc);

    if (!underMouse() && !hasFocus())
        return;
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.3, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    const qreal r = diameter * 0.22;
    switch (kind_) {
    case Kind::Close:
        painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    case Kind::Minimise: painter.drawLine(c + QPointF(-r * 1.2, 0), c + QPointF(r * 1.2, 0)); break;
    case Kind::Zoom:
        painter.drawLine(c + QPointF(-r * 1.2, 0), c + QPointF(r * 1.2, 0));
        painter.drawLine(c + QPointF(0, -r * 1.2), c + QPointF(0, r * 1.2));
        break;
    }
}

WindowControls::WindowControls(QWidget* window) : QWidget(window)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    auto* close = new WindowControlButton(WindowControlButton::Kind::Close, this);
    auto* minimise = new WindowControlButton(WindowControlButton::Kind::Minimise, this);
    auto* zoom = new WindowControlButton(WindowControlButton::Kind::Zoom, this);
    row->addWidget(close);
    row->addWidget(minimise);
    row->addWidget(zoom);
    connect(close, &QAbstractButton::clicked, window, &QWidget::close);
    connect(minimise, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(zoom, &QAbstractButton::clicked, window, [window] {
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    });
    adjustSize();
    move(leftInset, topInset);
}

}  // namespace glyphmill::app
