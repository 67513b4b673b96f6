// The window's measures: insets, spacings and fixed sizes, checked as one table at several
// window sizes.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/header_view.hpp"
#include "window/views/picture_slot.hpp"
#include "window/views/settings_view.hpp"

// Found by argument-dependent lookup, so it lives beside QSize, in the global namespace.
static void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

namespace glyphmill::testing {
namespace {

// A rectangle of `widget` in the coordinates of `ancestor`.
QRect rectIn(const QWidget& widget, const QWidget& ancestor)
{
    // QRect::right() and bottom() name the last pixel inside the rectangle, not the first one past
    // it, so gaps measured from them subtract one more. Mapping through mapTo() is needed for
    // nested widgets, because geometry() is relative to the direct parent; `ancestor` must really
    // be a parent of `widget`, at whatever depth.
    return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

// One row of the table. Results are plain ints, so a yes/no condition has to be expressed as a
// number, such as a difference expected to be 0 or a flag expected to be 1.
struct Rule {
    std::string name;
    // Takes the view as const and keeps nothing between calls, so the same row can be measured
    // again for another look or window size.
    std::function<int(const window::ContentView&)> measured;
    int expected;
};

// Expected values do not depend on the window size or look, so a new row must hold for every
// combination that MeasuresHoldInEveryLook runs through.
const std::vector<Rule>& rules()
{
    using window::ContentView;
    // Built on the first call and shared by later ones; the lambdas capture nothing, so no view
    // outlives its test through the table.
    static const std::vector<Rule> table = {
        {"column left inset", [](const ContentView& v) { return rectIn(*v.column(), v).left(); }, 30},
        {"column right inset", [](const ContentView& v) { return v.width() - rectIn(*v.column(), v).right() - 1; },
         30},
        {"column centred vertically (top gap minus bottom gap)",
         [](const ContentView& v) {
             // An odd free height puts its last pixel below.
             const QRect c = rectIn(*v.column(), v);
             // With a free height of 61 the gaps are 30 and 31, the difference is 1 and counts as
             // 0. A difference of 2 or more is returned as it is, so the failure message shows how
             // far off the column sits.
             const int difference = std::abs(c.top() - (v.height() - c.bottom() - 1));
             return difference <= 1 ? 0 : difference;
         },
         0},
        {"column at least 30 from the top",
         [](const ContentView& v) { return std::min(rectIn(*v.column(), v).top(), 30); }, 30},
        {"header to drop area",
         [](const ContentView& v) { return v.dropArea()->geometry().top() - v.header()->geometry().bottom() - 1; },
         24},
        {"drop area to settings",
         [](const ContentView& v) { return v.settings()->geometry().top() - v.dropArea()->geometry().bottom() - 1; },
         24},
        {"settings to action bar",
         [](const ContentView& v) { return v.actionBar()->geometry().top() - v.settings()->geometry().bottom() - 1; },
         24},
        {"sections span the column",
         [](const ContentView& v) {
             // Starting from the column's own width makes the result the shortfall of the
             // narrowest section: 0 when none is narrower than the column, otherwise the missing
             // pixels.
             int narrowest = v.column()->width();
             // The casts give the braced list one element type; the getters return pointers to
             // different view classes, from which none could be deduced.
             for (const QWidget* s :
                  {static_cast<const QWidget*>(v.header()), static_cast<const QWidget*>(v.dropArea()),
                   static_cast<const QWidget*>(v.settings()), static_cast<const QWidget*>(v.actionBar())})
                 narrowest = std::min(narrowest, s->width());
             return v.column()->width() - narrowest;
         },
         0},
        {"badge width", [](const ContentView& v) { return v.header()->badge()->width(); }, 68},
        {"badge height", [](const ContentView& v) { return v.header()->badge()->height(); }, 68},
        {"badge at the leading edge",
         [](const ContentView& v) { return rectIn(*v.header()->badge(), *v.header()).left(); }, 0},
        {"badge to title block",
         [](const ContentView& v) {
             // A badge at 0 with width 68 ends at pixel 67, so a title starting at 84 gives 84 -
             // 67 - 1 = 16.
             return rectIn(*v.header()->title(), *v.header()).left() -
                    rectIn(*v.header()->badge(), *v.header()).right() - 1;
         },
         16},
        {"title to subtitle",
         [](const ContentView& v) {
             return rectIn(*v.header()->subtitle(), *v.header()).top() -
                    rectIn(*v.header()->title(), *v.header()).bottom() - 1;
         },
         4},
        {"title and subtitle share their leading edge",
         [](const ContentView& v) {
             return rectIn(*v.header()->subtitle(), *v.header()).left() -
                    rectIn(*v.header()->title(), *v.header()).left();
         },
         0},
        {"picture slot width", [](const ContentView& v) { return v.dropArea()->pictureSlot()->width(); }, 210},
        {"picture slot height", [](const ContentView& v) { return v.dropArea()->pictureSlot()->height(); }, 210},
        {"picture slot centred",
         [](const ContentView& v) {
             // No odd pixel is tolerated here, unlike the column's vertical centring. In a 620
             // wide window the panel is 560 wide, the slot covers 175 to 384, and both sides
             // measure 175. An odd window width would leave gaps that differ by one and fail the
             // row.
             const QRect s = v.dropArea()->pictureSlot()->geometry();
             return std::abs(s.left() - (v.dropArea()->width() - s.right() - 1));
         },
         0},
        {"drop area top padding", [](const ContentView& v) { return v.dropArea()->pictureSlot()->geometry().top(); },
         25},
        {"drop area bottom padding",
         [](const ContentView& v) {
             return v.dropArea()->height() - v.dropArea()->pickButton()->geometry().bottom() - 1;
         },
         25},
        {"slot to title line",
         [](const ContentView& v) {
             // This row and the next two follow the panel's vertical stack, slot, title line,
             // status, button, so together with the paddings they account for its whole height
             // apart from the items themselves.
             return v.dropArea()->titleLine()->geometry().top() - v.dropArea()->pictureSlot()->geometry().bottom() -
                    1;
         },
         15},
        {"title line to status",
         [](const ContentView& v) {
             return v.dropArea()->statusLine()->geometry().top() - v.dropArea()->titleLine()->geometry().bottom() - 1;
         },
         15},
        {"status to pick button",
         [](const ContentView& v) {
             return v.dropArea()->pickButton()->geometry().top() - v.dropArea()->statusLine()->geometry().bottom() -
                    1;
         },
         15},
        {"settings left padding", [](const ContentView& v) { return v.settings()->nameLabel()->geometry().left(); },
         18},
        {"settings right padding",
         [](const ContentView& v) {
             return v.settings()->width() - v.settings()->nameField()->geometry().right() - 1;
         },
         18},
        {"settings top padding",
         [](const ContentView& v) {
             // Label and field share a row but may differ in height, so the padding is taken from
             // whichever reaches higher.
             return std::min(v.settings()->nameLabel()->geometry().top(),
                             v.settings()->nameField()->geometry().top());
         },
         18},
        {"settings bottom padding",
         [](const ContentView& v) {
             // The lower of the two items decides the bottom padding, for the same reason as at
             // the top.
             const int lowest = std::max(rectIn(*v.settings()->outputLabel(), *v.settings()).bottom(),
                                         rectIn(*v.settings()->keepSwitch(), *v.settings()).bottom());
             return v.settings()->height() - lowest - 1;
         },
         18},
        {"settings row spacing",
         [](const ContentView& v) {
             const auto* s = v.settings();
             // Row spacing runs from the lowest edge of the first row to the highest edge of the
             // second, so a short label beside a taller field does not inflate it.
             const int firstBottom =
                 std::max(s->nameLabel()->geometry().bottom(), s->nameField()->geometry().bottom());
             const int secondTop = std::min(rectIn(*s->outputLabel(), *s).top(), rectIn(*s->keepSwitch(), *s).top());
             return secondTop - firstBottom - 1;
         },
         15},
        {"name label width", [](const ContentView& v) { return v.settings()->nameLabel()->width(); }, 135},
        {"output label width", [](const ContentView& v) { return v.settings()->outputLabel()->width(); }, 135},
        {"field and switch start together",
         [](const ContentView& v) {
             return v.settings()->nameField()->geometry().left() -
                    rectIn(*v.settings()->keepSwitch(), *v.settings()).left();
         },
         0},
        {"generate button's label frame",
         [](const ContentView& v) { return v.actionBar()->generateButton()->labelFrameWidth(); }, 120},
        {"generate button's bezel round its label frame",
         [](const ContentView& v) {
             // The bezel's thickness is left open: the row asks only that the whole button be
             // wider than the 120 of its label frame.
             const auto* generate = v.actionBar()->generateButton();
             return generate->width() > generate->labelFrameWidth() ? 1 : 0;
         },
         1},
        {"generate button at the right end",
         [](const ContentView& v) {
             return v.actionBar()->width() - v.actionBar()->generateButton()->geometry().right() - 1;
         },
         0},
    };
    return table;
}

// Carries the window size as its parameter and has no state of its own. The plain TESTs below
// share the name but not this class, so GetParam() is not available to them.
class GeometryTest : public ::testing::TestWithParam<QSize> {};

TEST_P(GeometryTest, MeasuresHoldInEveryLook)
{
    ShownContent content(GetParam());
    // One window passes through the looks in turn, so measures must also survive the change from
    // one look to the next. EXPECT_EQ lets the loop go on after a failure, and a single run
    // reports every broken rule.
    for (const QString look : {"empty", "busy", "done"}) {
        applyLook(content.state(), look);
        content.settle();
        for (const Rule& rule : rules())
            EXPECT_EQ(rule.measured(*content.view), rule.expected)
                << rule.name << " (look " << look.toStdString() << ", window " << content.view->width() << "x"
                << content.view->height() << ")";
    }
}

// The natural size, a wider and taller window, and a very wide one.
INSTANTIATE_TEST_SUITE_P(WindowSizes, GeometryTest,
                         ::testing::Values(QSize(620, 560), QSize(900, 1000), QSize(1400, 800)));

TEST(GeometryTest, RevealAndSizesButtonsAtTheLeftEndOnlyOnceAnIconExists)
{
    ShownContent content;
    const auto* bar = content.view->actionBar();
    applyLook(content.state(), "picture");
    content.settle();
    EXPECT_FALSE(bar->revealButton()->isVisible());
    EXPECT_FALSE(bar->sizesButton()->isVisible());
    // A copy, not a reference: geometry() returns a reference into the widget, which would follow
    // a later move and make the final comparison meaningless.
    const QRect generate = bar->generateButton()->geometry();
    applyLook(content.state(), "done");
    content.settle();
    // Fatal checks, because positions of buttons that are still hidden would say nothing about the
    // layout.
    ASSERT_TRUE(bar->revealButton()->isVisible());
    ASSERT_TRUE(bar->sizesButton()->isVisible());
    EXPECT_EQ(bar->revealButton()->geometry().left(), 0);
    EXPECT_GT(bar->sizesButton()->geometry().left(), bar->revealButton()->geometry().right());
    EXPECT_EQ(bar->sizesButton()->geometry().top(), bar->revealButton()->geometry().top());
    EXPECT_EQ(bar->generateButton()->geometry(), generate) << "the new button moves nothing";
}

TEST(GeometryTest, WideningMovesNothingInTheHeaderAndOnlyStretchesTheField)
{
    // Both windows have the same height, so vertical centring puts the header at the same place
    // and the rectangles can be compared whole.
    ShownContent narrow(QSize(640, 760));
    ShownContent wide(QSize(1100, 760));
    const auto* n = narrow.view.get();
    const auto* w = wide.view.get();
    EXPECT_EQ(rectIn(*n->header()->title(), *n), rectIn(*w->header()->title(), *w));
    EXPECT_EQ(n->settings()->keepSwitch()->geometry(), w->settings()->keepSwitch()->geometry());
    // All 460 extra pixels must go to the field; a label or inset that took a share would leave it
    // short.
    EXPECT_EQ(w->settings()->nameField()->width() - n->settings()->nameField()->width(), 1100 - 640);
    EXPECT_EQ(n->actionBar()->generateButton()->size(), w->actionBar()->generateButton()->size());
}

TEST(GeometryTest, LongFileNameStaysOnOneLineAndLongStatusWraps)
{
    ShownContent plain;
    applyLook(plain.state(), "picture");
    plain.settle();
    ShownContent crowded;
    applyLook(crowded.state(), "long");
    crowded.settle();

    const window::views::ElidedLabel* title = crowded.view->dropArea()->titleLine();
    EXPECT_EQ(title->height(), plain.view->dropArea()->titleLine()->height());
    // Checks the drawn text against the font's real width, since a label of the right size could
    // still hold text that is cut off.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->shownText()), title->width());
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    // Eliding must touch the shown text alone; text() still gives the full file name.
    EXPECT_EQ(title->text(), crowded.state().selectedURL()->filename().string().c_str());
    // QLineEdit scrolls to keep its cursor in sight, so a cursor left at the end would show the
    // tail of a long name.
    EXPECT_EQ(crowded.view->settings()->nameField()->cursorPosition(), 0) << "the long name shows from its start";

    const int oneLine = plain.view->dropArea()->statusLine()->height();
    // Three lines are required, with two pixels of slack: for a line height of 16 the status must
    // be at least 46 high.
    EXPECT_GE(crowded.view->dropArea()->statusLine()->height(), 3 * oneLine - 2);
    EXPECT_GT(crowded.view->dropArea()->height(), plain.view->dropArea()->height());
}

TEST(GeometryTest, StatusWithAWordLongerThanTheLineWrapsInsideItInsteadOfWideningTheWindow)
{
    ShownContent content;
    applyLook(content.state(), "done");
    content.settle();
    const int width = content.view->width();
    // The status of the "done" look takes two lines, so half its height serves as one: 32 gives
    // 16.
    const int oneLine = content.view->dropArea()->statusLine()->height() / 2;

    // The 200 letters and the suffix hold no space, so wrapping at words alone could not fit them
    // and the label would ask for more width.
    content.state().setStatusMessage(QString::fromUtf8("Icono creado correctamente:\n") + QString(200, u'a') +
                                     QStringLiteral(".icns"));
    content.settle();

    EXPECT_EQ(content.view->width(), width);
    // The minimum is checked besides the current width, because a raised minimum would stop the
    // window from being made narrow again.
    EXPECT_EQ(content.view->minimumSize().width(), int(window::ContentView::minimumWidth));
    const QLabel* status = content.view->dropArea()->statusLine();
    EXPECT_LE(status->width(), content.view->dropArea()->width());
    // One line for the fixed part and at least three for the name; with 16 per line that is 62 or
    // more after the slack.
    EXPECT_GE(status->height(), 4 * oneLine - 2) << "the long name takes several lines under the fixed part";
    // The panel grows taller with the lines instead of squeezing its column.
    const window::views::DropAreaView& drop = *content.view->dropArea();
    // The same gaps as in the table, repeated here because its looks do not include this message.
    // Were the label given less height than its lines need, the gaps alone would not show it,
    // hence the height check above.
    EXPECT_EQ(drop.titleLine()->geometry().top() - drop.pictureSlot()->geometry().bottom() - 1, 15);
    EXPECT_EQ(status->geometry().top() - drop.titleLine()->geometry().bottom() - 1, 15);
    EXPECT_EQ(drop.pickButton()->geometry().top() - status->geometry().bottom() - 1, 15);
    EXPECT_EQ(drop.height() - drop.pickButton()->geometry().bottom() - 1, 25);
}

}  // namespace
}  // namespace glyphmill::testing
