// The window's looks per state, read from widget state and from pixels of grab().
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/views/pixels.hpp"
#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/busy_spinner.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/error_alert.hpp"
#include "window/views/header_view.hpp"
#include "window/views/picture_slot.hpp"
#include "window/views/settings_view.hpp"

namespace glyphmill::testing {
namespace {

namespace colours = window::drawing::colours;

// What the window should show in one named state. The name is handed to applyLook and also ends
// the test's name, so a new row needs a name that applyLook knows and GoogleTest accepts.
struct Look {
    std::string name;
    // Whether the slot shows the picture. It chooses which branch of the pixel test runs: picture
    // with shadow, or placeholder tile without.
    bool preview;
    QString title;
    QString status;
    bool highlighted;
    // Checked twice, against isAvailable() and against the accent colour of the button's pixels.
    bool generateEnabled;
    bool busy;
    bool reveal;
    bool alert;
};

// Prints the name alone, which is enough to find the row, in place of a dump of the struct's
// bytes.
void PrintTo(const Look& look, std::ostream* out)
{
    *out << look.name;
}

// These strings must stay above the table: objects at namespace scope are initialised in the order
// they are written, and the rows copy them.
const QString emptyTitle = QString::fromUtf8("Suelta aquí un PNG");
const QString initialStatus = QString::fromUtf8("Arrastra aquí una imagen PNG de 1024×1024 píxeles.");
const QString validStatus = QString::fromUtf8("Imagen válida · 1024×1024 píxeles");

// The flags after the status are highlighted, generateEnabled, busy, reveal and alert. "hovering"
// differs from "empty" in the first alone, and "failed" keeps generating enabled, so the user can
// try again with the same picture.
const std::vector<Look> looks = {
    {"empty", false, emptyTitle, initialStatus, false, false, false, false, false},
    {"hovering", false, emptyTitle, initialStatus, true, false, false, false, false},
    {"picture", true, "logo.png", validStatus, false, true, false, false, false},
    {"busy", true, "logo.png", QString::fromUtf8("Generando tamaños e icono ICNS…"), false, false, true, false,
     false},
    {"done", true, "logo.png", QString::fromUtf8("Icono creado correctamente:\nlogo.icns"), false, true, false, true,
     false},
    {"failed", true, "logo.png", QString::fromUtf8("No se pudo generar el icono."), false, true, false, false, true},
};

// Each of its tests runs once per row, so two tests and six rows give twelve runs.
class LooksTest : public ::testing::TestWithParam<Look> {};

TEST_P(LooksTest, WidgetsFollowTheState)
{
    const Look& look = GetParam();
    ShownContent content;
    applyLook(content.state(), QString::fromStdString(look.name));
    content.settle();
    const auto* drop = content.view->dropArea();
    const auto* bar = content.view->actionBar();

    EXPECT_EQ(drop->titleLine()->text(), look.title);
    EXPECT_EQ(drop->statusLine()->text(), look.status);
    EXPECT_TRUE(drop->pickButton()->isEnabled()) << "the pick button stays active in every state";
    EXPECT_EQ(drop->borderWidth(), look.highlighted ? 2 : 1);
    EXPECT_EQ(bar->generateButton()->isAvailable(), look.generateEnabled);
    // isVisible() is true only if every parent is visible as well, so this needs a window that is
    // really shown.
    EXPECT_EQ(bar->spinner()->isVisible(), look.busy);
    // While busy the text is emptied, since the spinner takes the place of the label.
    EXPECT_EQ(bar->generateButton()->text(), look.busy ? QString() : QStringLiteral("Generar icono"));
    EXPECT_EQ(bar->generateButton()->labelFrameWidth(), window::views::ActionBarView::generateWidth)
        << "at the default font the label fits the frame";
    EXPECT_EQ(bar->revealButton()->isVisible(), look.reveal);
    // An assertion, because the block below uses the dialog. If one were expected but missing, the
    // test must stop here and not follow a null pointer.
    ASSERT_EQ(content.view->alert()->dialog() != nullptr, look.alert);
    if (look.alert) {
        window::views::AlertDialog* box = content.view->alert()->dialog();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Glyphmill"));
        EXPECT_EQ(box->headingLabel()->text(), QStringLiteral("<b>No se pudo generar el icono</b>"));
        // The message as written, nothing added to let a path break.
        EXPECT_EQ(box->messageLabel()->text(), *content.state().errorMessage());
        // Window modality blocks the alert's own window and its parents, and leaves other windows
        // of the application usable.
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    }
}

TEST_P(LooksTest, PanelPixelsFollowTheState)
{
    const Look& look = GetParam();
    ShownContent content;
    applyLook(content.state(), QString::fromStdString(look.name));
    content.settle();
    window::ContentView& view = *content.view;
    const window::views::DropAreaView& drop = *view.dropArea();
    // The whole view is grabbed and not the panel alone, because the fills are translucent and
    // their colour depends on what lies behind. It also lets pixelOf read just outside a widget,
    // with negative coordinates.
    const QImage shot = view.grab().toImage();
    const QPalette& palette = view.palette();

    // Fill: the pixel just inside the panel's left edge against the window just outside it.
    const int midY = drop.height() / 2;
    // The background is a gradient, so the base colour is read beside the panel at the same height
    // and not taken from the palette.
    const QColor outside = pixelOf(shot, view, drop, QPoint(-6, midY));
    const QColor expectedFill = look.highlighted ? colours::withOpacity(colours::accent(palette), 0.13)
                                                 : colours::withOpacity(colours::primary(palette), 0.025);
    // The colour expected when the fill lies over that base. Black at 0.025 over a grey of 240,
    // for instance, gives 234, a step of 6 that a tolerance of 2 can still tell from no fill at
    // all.
    const QColor filled = blended(outside, expectedFill);
    EXPECT_TRUE(nearColour(pixelOf(shot, view, drop, QPoint(8, midY)), filled, 2))
        << describe(pixelOf(shot, view, drop, QPoint(8, midY))) << " vs " << describe(filled);

    // Border along the top edge: the first dash starts where the corner ends, 8 drawn, 6 open.
    const QColor expectedBorder =
        look.highlighted ? colours::accent(palette) : colours::withOpacity(colours::primary(palette), 0.13);
    // The border lies over the panel's fill, so it is blended with the filled colour and not with
    // the window outside.
    const QColor dash = blended(filled, expectedBorder);
    EXPECT_TRUE(nearColour(pixelOf(shot, view, drop, QPoint(37, 0)), dash, 3))
        << "dash " << describe(pixelOf(shot, view, drop, QPoint(37, 0))) << " vs " << describe(dash);
    // One dash and one gap take 14 pixels, so 44 is half a period after 37. With 37 in the middle
    // of a dash, 4 into its 8, this point is 11 into the period, the middle of the 6 open pixels.
    EXPECT_TRUE(nearColour(pixelOf(shot, view, drop, QPoint(44, 0)), filled, 3))
        << "gap " << describe(pixelOf(shot, view, drop, QPoint(44, 0)));
    // Width: the second row is border only when the line is 2 wide.
    EXPECT_EQ(nearColour(pixelOf(shot, view, drop, QPoint(37, 1)), dash, 3), look.highlighted);

    // Picture slot: the preview's own colours, or the tinted placeholder tile.
    const window::views::PictureSlot& slot = *drop.pictureSlot();
    // The panel left of the slot, far enough out to be clear of the shadow.
    const QColor beside = pixelOf(shot, view, slot, QPoint(-40, 20));
    // The reference for the shadow checks: the same row as the point under the slot but 40 pixels
    // to the left of it, so both have nearly the same background.
    const QColor besideBelow = pixelOf(shot, view, slot, QPoint(-40, slot.height() + 5));
    if (look.preview) {
        // The pattern at 117/210 of the way across and down: red and blue ≈ 146, green 90.
        const QColor centre = pixelOf(shot, view, slot, QPoint(117, 117));
        EXPECT_TRUE(nearColour(centre, QColor(146, 90, 146), 8)) << describe(centre);
        // Clipped corner: the panel shows through, not the picture's dark green.
        EXPECT_TRUE(nearColour(pixelOf(shot, view, slot, QPoint(1, 1)), beside, 14))
            << describe(pixelOf(shot, view, slot, QPoint(1, 1)));
        // The shadow falls below the slot.
        const QColor below = pixelOf(shot, view, slot, QPoint(105, slot.height() + 5));
        // Darker by more than 6 of the 255 steps of lightness, so that the slight change of the
        // background between the two points cannot pass for a shadow.
        EXPECT_LT(below.lightness(), besideBelow.lightness() - 6)
            << describe(below) << " vs " << describe(besideBelow);
    } else {
        // With no shadow under the placeholder, the base can be read just 3 pixels from the slot,
        // much closer than the 40 used for a picture.
        const QColor tile = blended(pixelOf(shot, view, slot, QPoint(-3, 105)),
                                    colours::withOpacity(colours::primary(palette), 0.055));
        EXPECT_TRUE(nearColour(pixelOf(shot, view, slot, QPoint(6, 105)), tile, 2))
            << describe(pixelOf(shot, view, slot, QPoint(6, 105))) << " vs " << describe(tile);
        // Counts samples at least 60 steps darker than the tile in a block of 90 by 70. That is
        // 6300 pixels, so the 300 required are about one in twenty: enough to rule out stray dark
        // pixels without fixing the symbol's shape.
        int symbolPixels = 0;
        for (int y = 70; y < 140; ++y)
            for (int x = 60; x < 150; ++x)
                symbolPixels += pixelOf(shot, view, slot, QPoint(x, y)).lightness() < tile.lightness() - 60;
        EXPECT_GT(symbolPixels, 300) << "the photo symbol is drawn in the middle of the tile";
        const QColor below = pixelOf(shot, view, slot, QPoint(105, slot.height() + 5));
        EXPECT_TRUE(nearColour(below, besideBelow, 2)) << "no shadow under the placeholder: " << describe(below);
    }

    // Generate button: accent filled while it can be pressed.
    const auto* generate = view.actionBar()->generateButton();
    // Close to the left edge at half height, where the bezel shows without the label over it.
    const QColor bezel = pixelOf(shot, view, *generate, QPoint(4, generate->height() / 2));
    // Compared with the flag, so it works both ways: a disabled or busy button that kept the
    // accent fill would fail too.
    EXPECT_EQ(nearColour(bezel, colours::accentFill(palette), 3), look.generateEnabled) << describe(bezel);
}

INSTANTIATE_TEST_SUITE_P(States, LooksTest, ::testing::ValuesIn(looks),
                         [](const auto& info) { return info.param.name; });

TEST(PreviewLookTest, OldPicturesAreReleasedAndOtherShapesAreFittedAndCentred)
{
    ShownContent content;
    applyLook(content.state(), "picture");
    content.settle();
    // A weak pointer does not keep the picture alive, so it expires only when the state, the view
    // and anything that painted it have let go.
    std::weak_ptr<const image::Picture> first = content.state().previewImage();
    (void)content.view->grab();
    // The grab just before made the view paint the picture, so a reference kept for painting would
    // be caught as well.
    content.state().setPreviewImage(nullptr);
    content.settle();
    EXPECT_TRUE(first.expired()) << "a removed picture is not kept by the view";

    // A wide red picture: scaled to fit, centred, with the panel above and below it.
    auto wide = std::make_shared<image::Picture>();
    wide->width = 400;
    wide->height = 200;
    // Starts as transparent black, so the loop sets only red and alpha, the first and fourth of
    // each pixel's four bytes.
    wide->rgba.assign(wide->rowBytes() * wide->height, 0);
    for (std::size_t i = 0; i < wide->rgba.size(); i += 4) {
        wide->rgba[i] = 220;
        wide->rgba[i + 3] = 255;
    }
    content.state().setPreviewImage(wide);
    content.settle();

    window::ContentView& view = *content.view;
    const QImage shot = view.grab().toImage();
    const auto& slot = *view.dropArea()->pictureSlot();
    // In a slot of 210 by 210, a picture of 400 by 200 is scaled to 210 by 105 and leaves 52.5
    // pixels above and below. Row 105 is the middle, row 60 is just inside and row 40 is above the
    // picture.
    EXPECT_TRUE(nearColour(pixelOf(shot, view, slot, QPoint(105, 105)), QColor(220, 0, 0), 3));
    EXPECT_TRUE(nearColour(pixelOf(shot, view, slot, QPoint(105, 60)), QColor(220, 0, 0), 3)) << "52 down is inside";
    // The wide tolerance makes this check stricter, because it expects no match: even a colour
    // only roughly like the red would fail.
    EXPECT_FALSE(nearColour(pixelOf(shot, view, slot, QPoint(105, 40)), QColor(220, 0, 0), 60)) << "above the fit";
}

TEST(HeaderLookTest, SameInEveryStateWithAccentBadge)
{
    ShownContent content;
    const QImage first = content.view->header()->grab().toImage();
    // The looks follow each other in one window, so something left behind by an earlier state
    // would show here as well.
    for (const auto& look : looks) {
        applyLook(content.state(), QString::fromStdString(look.name));
        content.settle();
        // Compared pixel for pixel, with no tolerance, since the same widget is drawn in the same
        // way each time.
        EXPECT_EQ(content.view->header()->grab().toImage(), first) << look.name;
    }

    window::ContentView& view = *content.view;
    const QImage shot = view.grab().toImage();
    const QWidget& badge = *view.header()->badge();
    const QColor around = pixelOf(shot, view, badge, QPoint(34, -4));
    const QColor tint = blended(around, colours::withOpacity(colours::accent(view.palette()), 0.14));
    // Just inside the top edge and above the area scanned for the symbol, so only the tint over
    // the background is seen.
    EXPECT_TRUE(nearColour(pixelOf(shot, view, badge, QPoint(34, 3)), tint, 2))
        << describe(pixelOf(shot, view, badge, QPoint(34, 3))) << " vs " << describe(tint);
    // Scans 40 by 40 pixels, 1600 in all, for nearly pure accent. The badge's 0.14 tint is far
    // from that colour, so what counts is the symbol itself, and 80 hits are one in twenty.
    int accentPixels = 0;
    for (int y = 14; y < 54; ++y)
        for (int x = 14; x < 54; ++x)
            accentPixels += nearColour(pixelOf(shot, view, badge, QPoint(x, y)), colours::accent(view.palette()), 10);
    EXPECT_GT(accentPixels, 80) << "the symbol is drawn opaque in the accent colour";
    EXPECT_EQ(view.header()->title()->font().pixelSize(), 29);
    EXPECT_EQ(view.header()->title()->font().weight(), QFont::Bold);
    EXPECT_EQ(view.header()->subtitle()->font().pixelSize(), 14);
}

TEST(BackgroundLookTest, GradientFromAccentThroughClearToPrimary)
{
    // Width and height differ on purpose of the geometry below: the line through the gradient's
    // middle is then not simply the other diagonal.
    ShownContent content(QSize(700, 760));
    window::ContentView& view = *content.view;
    const QImage shot = view.grab().toImage();
    const QColor window = view.palette().color(QPalette::Window);
    // The corners are where the gradient begins and ends, so each tint is expected there at its
    // full opacity.
    const QColor topLeft = blended(window, colours::withOpacity(colours::accent(view.palette()), 0.08));
    const QColor bottomRight = blended(window, colours::withOpacity(colours::primary(view.palette()), 0.035));
    EXPECT_TRUE(nearColour(shot.pixelColor(0, 0), topLeft, 2)) << describe(shot.pixelColor(0, 0));
    EXPECT_TRUE(nearColour(shot.pixelColor(view.width() - 1, view.height() - 1), bottomRight, 2))
        << describe(shot.pixelColor(view.width() - 1, view.height() - 1));
    // Halfway along the diagonal (here in the right margin) nothing tints the window colour.
    const int x = view.width() - 3;
    // A point's place along the diagonal is (x·w + y·h) / (w² + h²), and this solves it for y at
    // one half. At 700 by 760 with x = 697 that is (533800 − 487900) / 760, or 60 after rounding
    // down.
    const int y =
        int((0.5 * (view.width() * view.width() + view.height() * view.height()) - x * view.width()) / view.height());
    EXPECT_TRUE(nearColour(shot.pixelColor(x, y), window, 1)) << describe(shot.pixelColor(x, y));
}

// Columns of `button` (in its own grab) where the label leaves ink on the bezel: a pixel of the
// middle rows that differs clearly from the bezel at the same row near the left edge.
std::vector<bool> inkColumns(QWidget& button)
{
    const QImage shot = button.grab().toImage();
    std::vector<bool> ink(std::size_t(shot.width()), false);
    // Only the middle half of the rows is read, 10 to 29 for a height of 40, which keeps the top
    // and bottom edges and the rounded corners out.
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y) {
        // Taken anew for each row, so that a bezel whose shade changes from top to bottom is not
        // mistaken for ink.
        const QColor bezel = shot.pixelColor(4, y);
        for (int x = 6; x < shot.width() - 6; ++x)
            ink[std::size_t(x)] = ink[std::size_t(x)] || !nearColour(shot.pixelColor(x, y), bezel, 40);
    }
    return ink;
}

// Blank columns between the first run of ink (the symbol) and the next (the title); -1 when
// there is no second run.
int symbolToTitleGap(const std::vector<bool>& ink)
{
    // Skips the blank columns before the symbol. With columns blank, blank, ink, ink, blank,
    // blank, blank, ink, x stops at 2 here, at 4 after the symbol and at 7 at the title, which
    // gives a gap of 3.
    std::size_t x = 0;
    while (x < ink.size() && !ink[x])
        ++x;
    while (x < ink.size() && ink[x])
        ++x;
    // The first run of ink is taken to be the whole symbol, so a symbol with a blank column inside
    // it would be measured there and not up to the title.
    const std::size_t gapStart = x;
    while (x < ink.size() && !ink[x])
        ++x;
    // Running off the end means that nothing came after the symbol. This also covers a button
    // without any ink, where the first loop already reaches the end.
    return x < ink.size() ? int(x - gapStart) : -1;
}

TEST(ButtonLookTest, SymbolAndTitleKeepTheSameGapInBothButtons)
{
    ShownContent content;
    // The look in which both buttons are shown with their labels. While busy, the generate button
    // has no title to measure.
    applyLook(content.state(), "done");
    content.settle();
    const auto* bar = content.view->actionBar();
    const struct {
        const char* name;
        QWidget* button;
    } buttons[] = {{"Mostrar en Finder", bar->revealButton()}, {"Generar icono", bar->generateButton()}};
    std::vector<int> gaps;
    for (const auto& b : buttons) {
        const int gap = symbolToTitleGap(inkColumns(*b.button));
        // Antialiasing and the title's side bearing blur the gap by a pixel or two.
        EXPECT_GE(gap, window::views::symbolLabelGap - 2) << b.name;
        EXPECT_LE(gap, window::views::symbolLabelGap + 4) << b.name;
        gaps.push_back(gap);
    }
    // The range above is 6 pixels wide, so two gaps could each pass and still look different. This
    // holds them to within 2 of each other.
    EXPECT_LE(std::abs(gaps[0] - gaps[1]), 2) << "both labels space symbol and title alike";
}

TEST(ButtonLookTest, DisabledGenerateButtonIsANeutralBezelWithLegibleInk)
{
    for (const bool dark : {false, true}) {
        // No look is applied, because a window without a picture already has its generate button
        // disabled. The assertion below confirms it.
        ShownContent content;
        if (dark)
            content.view->setPalette(darkPalette());
        content.settle();
        window::ContentView& view = *content.view;
        const auto& generate = *view.actionBar()->generateButton();
        ASSERT_FALSE(generate.isAvailable());
        const QImage shot = view.grab().toImage();
        const int midY = generate.height() / 2;
        const QColor outside = pixelOf(shot, view, generate, QPoint(-6, midY));
        const QColor bezel = pixelOf(shot, view, generate, QPoint(5, midY));
        // The disabled bezel is the text colour at low opacity, not the accent, so it follows the
        // palette: darker than a light window and lighter than a dark one.
        const QColor expected = blended(outside, colours::withOpacity(colours::primary(view.palette()), 0.12));
        EXPECT_TRUE(nearColour(bezel, expected, 3))
            << (dark ? "dark: " : "light: ") << describe(bezel) << " vs " << describe(expected);
        // The absolute difference serves both palettes, since the bezel differs from its
        // surroundings in opposite directions.
        EXPECT_GE(std::abs(bezel.lightness() - outside.lightness()), 15)
            << (dark ? "dark" : "light") << ": bezel visible";

        // Keeps the greatest difference from the bezel found at any pixel. The edges are left out,
        // 3 rows and 10 columns on each side, so that the button's outline cannot stand in for the
        // title.
        int strongest = 0;
        for (int y = 3; y < generate.height() - 3; ++y)
            for (int x = 10; x < generate.width() - 10; ++x)
                strongest = std::max(
                    strongest, std::abs(pixelOf(shot, view, generate, QPoint(x, y)).lightness() - bezel.lightness()));
        EXPECT_GE(strongest, 60) << (dark ? "dark" : "light") << ": the dimmed title stays legible";
    }
}

TEST(ButtonLookTest, BusyGenerateButtonShowsOnlyAVisibleSpinner)
{
    for (const bool dark : {false, true}) {
        ShownContent content;
        if (dark)
            content.view->setPalette(darkPalette());
        applyLook(content.state(), "busy");
        content.settle();
        window::ContentView& view = *content.view;
        const auto& generate = *view.actionBar()->generateButton();
        const auto& spinner = *view.actionBar()->spinner();
        ASSERT_TRUE(spinner.isVisible());
        const QImage shot = view.grab().toImage();
        // The reference for both checks below, read near the left edge and away from the spinner.
        const QColor bezel = pixelOf(shot, view, generate, QPoint(5, generate.height() / 2));

        // The spokes leave the middle of the spinner open: no symbol is drawn under it.
        const QPoint middle = spinner.rect().center();
        EXPECT_TRUE(nearColour(pixelOf(shot, view, spinner, middle), bezel, 6))
            << (dark ? "dark: " : "light: ") << describe(pixelOf(shot, view, spinner, middle));
        // The strongest pixel is enough here: spokes may be drawn at different strengths, and it
        // does not matter how far the spinner has turned when the grab is taken.
        int strongest = 0;
        for (int y = 0; y < spinner.height(); ++y)
            for (int x = 0; x < spinner.width(); ++x)
                strongest = std::max(
                    strongest, std::abs(pixelOf(shot, view, spinner, QPoint(x, y)).lightness() - bezel.lightness()));
        EXPECT_GE(strongest, 80) << (dark ? "dark" : "light") << ": the spinner stands out from the bezel";
    }
}

TEST(PaletteLookTest, DarkPaletteRecoloursEverything)
{
    ShownContent content;
    // The palette is set on a window that already exists, so colours worked out and kept at
    // construction would show up as stale.
    content.view->setPalette(darkPalette());
    content.settle();
    window::ContentView& view = *content.view;
    const QImage shot = view.grab().toImage();
    const QPalette dark = darkPalette();

    // Half the height at the right edge is past the middle of the gradient, where a trace of the
    // primary tint is back. The tolerance of 3 leaves room for it.
    EXPECT_TRUE(nearColour(shot.pixelColor(view.width() - 3, view.height() / 2), dark.color(QPalette::Window), 3));
    const auto& drop = *view.dropArea();
    // The expected values come from the dark palette itself and not from the view's, so a view
    // that ignored the change cannot agree with itself.
    const QColor outside = pixelOf(shot, view, drop, QPoint(-6, drop.height() / 2));
    const QColor filled = blended(outside, colours::withOpacity(dark.color(QPalette::WindowText), 0.025));
    EXPECT_TRUE(nearColour(pixelOf(shot, view, drop, QPoint(8, drop.height() / 2)), filled, 2));
    // Text is checked through the labels' palettes, because antialiased letters have few pixels of
    // the exact colour. The status line and the subtitle use the secondary colour, which has to be
    // worked out again from the new palette.
    EXPECT_EQ(drop.titleLine()->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
    EXPECT_EQ(drop.statusLine()->palette().color(QPalette::WindowText), colours::secondary(dark));
    EXPECT_EQ(view.header()->subtitle()->palette().color(QPalette::WindowText), colours::secondary(dark));
}

}  // namespace
}  // namespace glyphmill::testing
