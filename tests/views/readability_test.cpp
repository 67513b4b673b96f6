// Every text of the window stands out from what is drawn behind it, in the light and the dark
// palette, and the control that has the keys shows its focus ring from the first frame.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/views/pixels.hpp"
#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/header_view.hpp"
#include "window/views/settings_view.hpp"
#include "window/views/symbol_buttons.hpp"

namespace glyphmill::testing {
namespace {

using window::ContentView;

// The contrast ratio of the web's accessibility guidelines, from 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The text's contrast as drawn in `area` of a grab: the commonest colour there is what is behind
// the text, and the pixel that differs from it most is the text's ink.
double drawnContrast(const QImage& shot, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    QRgb behind = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
            behind = colour, most = count;
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, contrast(QColor(colour), QColor(behind)));
    return best;
}

struct TextPart {
    const char* name;
    std::function<QWidget*(const ContentView&)> widget;
    // Where the text is, in the widget's coordinates.
    std::function<QRect(const QWidget&)> area = [](const QWidget& w) { return w.contentsRect(); };
};

QRect buttonLabel(const QWidget& widget)
{
    const auto& button = static_cast<const QPushButton&>(widget);
    QStyleOptionButton option;
    option.initFrom(&button);
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).adjusted(2, 2, -2, -2);
}

const std::vector<TextPart> parts = {
    {"header title", [](const ContentView& v) { return v.header()->title(); }},
    {"header subtitle", [](const ContentView& v) { return v.header()->subtitle(); }},
    {"picture title", [](const ContentView& v) { return v.dropArea()->titleLine(); }},
    {"status line", [](const ContentView& v) { return v.dropArea()->statusLine(); }},
    {"pick button", [](const ContentView& v) { return v.dropArea()->pickButton(); }, buttonLabel},
    {"name label", [](const ContentView& v) { return v.settings()->nameLabel(); }},
    {"name field", [](const ContentView& v) { return v.settings()->nameField(); },
     [](const QWidget& w) { return w.rect().adjusted(6, 5, -6, -5); }},
    {"output label", [](const ContentView& v) { return v.settings()->outputLabel(); }},
    {"check box text", [](const ContentView& v) { return v.settings()->keepSwitch(); },
     [](const QWidget& w) {
         QStyleOptionButton option;
         option.initFrom(&w);
         return w.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &w);
     }},
    {"reveal button", [](const ContentView& v) { return v.actionBar()->revealButton(); }, buttonLabel},
    {"sizes button", [](const ContentView& v) { return v.actionBar()->sizesButton(); }, buttonLabel},
    {"generate button", [](const ContentView& v) { return v.actionBar()->generateButton(); },
     [](const QWidget& w) { return w.rect().adjusted(10, 6, -10, -6); }},
};

TEST(ReadabilityTest, EveryTextStandsOutFourAndAHalfToOneInTheLightAndTheDarkPalette)
{
    for (const bool dark : {false, true}) {
        ShownContent content;
        if (dark)
            content.view->setPalette(darkPalette());
        // The state that shows every text at once: a made icon, with its two buttons.
        applyLook(content.state(), "done");
        content.settle();
        // No focus ring in the way of the texts.
        content.view->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        content.view->update();
        const QImage shot = content.view->grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        for (const TextPart& part : parts) {
            SCOPED_TRACE(std::string(part.name) + (dark ? " (dark)" : " (light)"));
            const QWidget* widget = part.widget(*content.view);
            ASSERT_NE(widget, nullptr);
            ASSERT_TRUE(widget->isVisible());
            const QRect area =
                QRect(widget->mapTo(content.view.get(), part.area(*widget).topLeft()), part.area(*widget).size())
                    .intersected(shot.rect());
            ASSERT_FALSE(area.isEmpty());
            EXPECT_GE(drawnContrast(shot, area), 4.5);
        }
    }
}

TEST(ReadabilityTest, TheFocusedControlShowsItsRingFromTheFirstFrame)
{
    ShownContent content;
    QPushButton* pick = content.view->dropArea()->pickButton();
    pick->setFocus(Qt::OtherFocusReason);
    content.settle();
    ASSERT_TRUE(pick->hasFocus());
    const QImage first = pick->grab().toImage();
    // The same button as it is drawn after a click, which hides the ring.
    content.view->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage withoutRing = pick->grab().toImage();
    EXPECT_NE(first, withoutRing) << "the ring is drawn before any key was pressed";
}

}  // namespace
}  // namespace glyphmill::testing
