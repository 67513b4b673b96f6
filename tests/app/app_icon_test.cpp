// One picture for the application everywhere: the icon the package installs and the window
// shows is the header's badge, drawn from the same figures.
#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/app_icon.hpp"
#include "window/views/header_view.hpp"

namespace glyphmill::app {
namespace {

QImage overWhite(const QImage& image)
{
    QImage white(image.size(), QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    QPainter(&white).drawImage(0, 0, image);
    return white;
}

// The share of pixels of `a` that no pixel of `b` at most one step away matches: the same
// drawing placed half a pixel apart (a widget sits on whole pixels) still matches throughout.
double differingShare(const QImage& a, const QImage& b)
{
    auto close = [](const QColor& p, const QColor& q) {
        return std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                         std::abs(p.blue() - q.blue())}) <= 24;
    };
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                    matched = b.valid(x + dx, y + dy) && close(a.pixelColor(x, y), b.pixelColor(x + dx, y + dy));
            differing += !matched;
        }
    return double(differing) / (a.width() * a.height());
}

TEST(AppIcon, IsTheHeadersBadgeAsALightWindowShowsIt)
{
    window::views::HeaderView header;
    QPalette palette = header.palette();
    palette.setColor(QPalette::Highlight, appIconAccent);
    header.setPalette(palette);
    header.adjustSize();
    QWidget* badge = header.badge();
    ASSERT_EQ(badge->size(), QSize(window::views::HeaderView::badgeSide, window::views::HeaderView::badgeSide));

    QImage shown(badge->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    badge->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);

    const QImage icon = overWhite(appIconImage(badge->width()));
    EXPECT_LT(differingShare(icon, shown), 0.02);
    // Not a blank tile matching a blank badge: the symbol is there, in the accent.
    int accentPixels = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            accentPixels += icon.pixelColor(x, y) == appIconAccent;
    EXPECT_GT(accentPixels, 40);
}

TEST(AppIcon, EverySizeIsSquareAndDrawn)
{
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(side);
        const QImage icon = appIconImage(side);
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_EQ(icon.pixelColor(side / 2, side / 8).alpha(), 255) << "the tile fills the icon";
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "its corners are round";
    }
}

}  // namespace
}  // namespace glyphmill::app
