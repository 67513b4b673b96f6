#include "app/window_controls.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"

namespace glyphmill::app {

namespace colours = window::drawing::colours;

namespace {
// Opacity of the primary colour for a button of an inactive window: enough to stand out from
// the window's background in a light and a dark palette alike.
constexpr qreal inactiveOpacity = 0.24;
// Opacity of the primary colour for the ring round each disc and for its sign.
constexpr qreal ringOpacity = 0.22;
constexpr qreal signOpacity = 0.6;
}  // namespace

WindowControlButton::WindowControlButton(Kind kind, WindowControls* group)
    : QAbstractButton(group), kind_(kind), group_(group)
{
    setFixedSize(diameter, diameter);
    // Pointer controls only: the keyboard closes, minimises and zooms through the window's
    // commands and the window manager's keys, and Tab never lands here.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    switch (kind_) {
    case Kind::Close: setAccessibleName(window::texts::closeButton); break;
    case Kind::Minimise: setAccessibleName(window::texts::minimiseButton); break;
    case Kind::Zoom: setAccessibleName(window::texts::zoomButton); break;
    }
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QColor WindowControlButton::fillColour() const
{
    QColor fill;
    switch (kind_) {
    case Kind::Close: fill = QColor(0xec, 0x5f, 0x5a); break;
    case Kind::Minimise: fill = QColor(0xe9, 0xb4, 0x3f); break;
    case Kind::Zoom: fill = QColor(0x5c, 0xbf, 0x56); break;
    }
    // Inactive windows show grey buttons, as a cue of which window has the keys.
    if (!window()->isActiveWindow() && !group_->hovered())
        return colours::withOpacity(colours::primary(palette()), inactiveOpacity);
    return isDown() ? fill.darker(125) : fill;
}

bool WindowControlButton::showsSign() const
{
    return group_->hovered();
}

bool WindowControlButton::event(QEvent* event)
{
    // The window gaining or losing the keys reaches its children as these two.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    // The pointer's tip shows the name; kept out of the tool tip property, which assistive
    // technology would read as a description repeating the name.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), accessibleName(), this);
        return true;
    }
    return QAbstractButton::event(event);
}

void WindowControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colours::withOpacity(colours::primary(palette()), ringOpacity), 1));
    painter.setBrush(fillColour());
    painter.drawEllipse(disc);
    if (!showsSign())
        return;

    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, signOpacity), 1.3, Qt::SolidLine, Qt::RoundCap));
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
    buttons_ = {close, minimise, zoom};
    for (WindowControlButton* button : buttons_)
        row->addWidget(button);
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

void WindowControls::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void WindowControls::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void WindowControls::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    for (WindowControlButton* button : buttons_)
        button->update();
}

}  // namespace glyphmill::app
