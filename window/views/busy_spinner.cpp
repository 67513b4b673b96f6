#include "window/views/busy_spinner.hpp"

#include <QPainter>

#include "window/drawing/palette_colours.hpp"

namespace glyphmill::window::views {

namespace {
constexpr int spokes = 8;
constexpr int stepMilliseconds = 100;
}  // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(stepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // The spinner sits in a disabled button; it stays in the full primary colour to be seen.
    QColor colour = drawing::colours::primary(palette());
    const qreal radius = side / 2.0;
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is opaque, the ones behind it fade out.
        const int age = (step_ - i + spokes) % spokes;
        colour.setAlphaF(1.0 - age * (0.8 / spokes));
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

}  // namespace glyphmill::window::views
