// The sheet of a made icon's sizes, and dragging the made icon out of the window.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/desktop/path_text.hpp"
#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "tests/support/icon_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/views/pixels.hpp"
#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/sizes_sheet.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;
using window::views::SizesSheet;
using window::views::SizeTile;
using window::views::TruePixelsImage;

// The pictures of the icon file as another reader sees them: its elements unpacked into
// iconset files and those decoded by Qt's own PNG reader, by the size each file's name gives.
std::map<QString, QImage> entriesOf(const fs::path& icon)
{
    std::map<QString, QImage> entries;
    // The file is read again at every call, so the map holds what is on disk at that moment and
    // not what the window loaded earlier.
    for (const icns::IconFile& file : icns::unpackIconset(icns::readContainerFile(icon), icon)) {
        // "icon_16x16@2x.png" → "16 × 16 @2x"
        QString name = QString::fromStdString(file.filename).mid(5).chopped(4);
        const bool twice = name.endsWith(QStringLiteral("@2x"));
        const QString side = name.section(QLatin1Char('x'), 0, 0);
        name = side + QString::fromUtf8(" × ") + side + (twice ? QStringLiteral(" @2x") : QString());
        QImage image;
        image.loadFromData(file.png.data(), int(file.png.size()), "PNG");
        // QImage compares unequal when the formats differ, so both sides of the later comparison
        // are brought to this one format.
        entries[name] = image.convertToFormat(QImage::Format_RGBA8888);
    }
    return entries;
}

// The members are initialised in the order they are declared: the icon is written into the folder,
// so the folder has to come first. They are destroyed in reverse, so the window goes before the
// folder its icon lies in.
struct SheetFixture : ::testing::Test {
    TempFolder folder;
    fs::path icon = writeFixtureIcon(folder / "logo.icns");
    ShownContent content;

    void SetUp() override
    {
        // The look comes first and the real file's URL after it, so that whatever icon the look
        // names is replaced by one that can be read from disk.
        applyLook(content.state(), "done");
        content.state().setGeneratedICNSURL(icon);
        content.settle();
    }

    // Opens the sheet the way a user does, by a click on the button, and returns nullptr when no
    // sheet came up, which the callers assert on. The visibility check is an EXPECT because
    // gtest's ASSERT macros return without a value and so do not compile in a function that
    // returns one.
    SizesSheet* openSheet()
    {
        auto* button = content.view->actionBar()->sizesButton();
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        content.settle();
        return content.view->findChild<SizesSheet*>();
    }
};

// Each entry's pixels exactly as drawn on the screen: its true pixels, or each of them on a square
// of `magnification` device pixels, over the background and nowhere smoothed.
int wrongPixels(TruePixelsImage& picture, const QImage& entry)
{
    // This must be at least 1. A reduced picture has 0 here, which would make the size empty and
    // leave no pixel to compare, so callers keep those away.
    const int times = picture.magnification();
    const QImage drawn = picture.grab().toImage();
    const QSize size = entry.size() * times;
    // A grab at another scale, or a widget too small for the whole picture, cannot be compared
    // pixel by pixel. The result -1 differs from the 0 that callers expect, so it fails the test
    // just as wrong pixels do.
    if (drawn.devicePixelRatio() != 1.0 || picture.width() < size.width() || picture.height() < size.height())
        return -1;
    // The picture is expected in the middle of its widget, an odd pixel left over going to the
    // right or the bottom: a 16-pixel entry at 8× is 128 wide and starts at x = 6 in a widget 140
    // or 141 wide.
    const QPoint origin((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2);
    int wrong = 0;
    // The integer division finds the entry's pixel under each drawn one: at 8×, x from 0 to 7
    // reads pixel 0 and x = 8 reads pixel 1. Smoothing would mix neighbours at the edges of the
    // squares and be counted, while the tolerance of 1 leaves room for rounding in the blend.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (!nearColour(drawn.pixelColor(origin + QPoint(x, y)),
                            blended(picture.background(), entry.pixelColor(x / times, y / times)), 1))
                ++wrong;
    // The pixel diagonally outside the top left corner must be bare background, which catches a
    // picture drawn too large or shifted. Without a margin the point lies outside the grab, where
    // the colour is invalid and counts as wrong too.
    if (drawn.pixelColor(origin - QPoint(1, 1)) != picture.background())
        ++wrong;
    return wrong;
}

// Each tile leaves a short text of the ways it shows its entry, and the texts are compared as one
// map at the end, so a missing tile fails as well as one shown the wrong way.
TEST_F(SheetFixture, ShowsEveryEntryOfTheFileInATileAtItsTruePixelsTheSmallOnesAlsoMagnified)
{
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("logo.icns"));

    const std::map<QString, QImage> entries = entriesOf(icon);
    // The map is keyed by name, so ten entries also means ten different names.
    ASSERT_EQ(entries.size(), 10u);
    std::map<QString, QString> shown;
    for (SizeTile* tile : sheet->tiles()) {
        const QString name = tile->accessibleName();
        SCOPED_TRACE(name.toStdString());
        // This has to stop the test, because at() below throws for a name that the file does not
        // have.
        ASSERT_TRUE(entries.count(name));
        const QImage& entry = entries.at(name);
        QStringList ways;
        for (TruePixelsImage* picture : tile->images()) {
            EXPECT_EQ(picture->image().convertToFormat(QImage::Format_RGBA8888), entry) << "what the file holds";
            EXPECT_EQ(picture->background(), SizesSheet::lightBackground);
            if (picture->magnification() == 0) {
                // Too large for the screen: smoothed down to a side that fits, as its caption says.
                EXPECT_EQ(picture->shownSide(), SizesSheet::reducedSide);
                EXPECT_EQ(picture->pixmap().size(), QSize(SizesSheet::reducedSide, SizesSheet::reducedSide));
                ways << QStringLiteral("reduced");
                continue;
            }
            EXPECT_EQ(wrongPixels(*picture, entry), 0) << "magnified " << picture->magnification();
            // The ways keep the order of the tile's images, so "8 1" means the magnified picture
            // first and the one at its true size after it.
            ways << QString::number(picture->magnification());
        }
        QStringList captions;
        // The pictures are labels themselves and are found here too; they are left out so that
        // only the written captions remain.
        for (const QLabel* label : tile->findChildren<QLabel*>())
            if (!qobject_cast<const TruePixelsImage*>(label))
                captions << label->text();
        if (ways.contains(QStringLiteral("reduced"))) {
            EXPECT_TRUE(captions.contains(QString::fromUtf8("reducido a 128 × 128")))
                << captions.join('|').toStdString();
        }
        EXPECT_TRUE(captions.contains(name));
        shown[name] = ways.join(' ');
    }
    // What decides is the side in pixels, twice the named one for "@2x": 16 and 32 are shown at 8×
    // and 1×, 64 to 256 only at 1×, 512 and 1024 reduced. So "256 × 256 @2x", 512 pixels wide, is
    // reduced while "256 × 256" is not.
    const std::map<QString, QString> expected{
        {QString::fromUtf8("16 × 16"), "8 1"},       {QString::fromUtf8("16 × 16 @2x"), "8 1"},
        {QString::fromUtf8("32 × 32"), "8 1"},       {QString::fromUtf8("32 × 32 @2x"), "1"},
        {QString::fromUtf8("128 × 128"), "1"},       {QString::fromUtf8("128 × 128 @2x"), "1"},
        {QString::fromUtf8("256 × 256"), "1"},       {QString::fromUtf8("256 × 256 @2x"), "reduced"},
        {QString::fromUtf8("512 × 512"), "reduced"}, {QString::fromUtf8("512 × 512 @2x"), "reduced"},
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(SheetFixture, FondoOscuroPutsEveryPictureOnTheDarkBackgroundAndBack)
{
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->darkSwitch(), nullptr);
    EXPECT_EQ(sheet->darkSwitch()->text(), QStringLiteral("Fondo oscuro"));
    EXPECT_FALSE(sheet->darkSwitch()->isChecked());
    const std::map<QString, QImage> entries = entriesOf(icon);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light again");
        // A click toggles the switch, so the loop's order matters: from the unchecked start
        // asserted above, the first click gives dark and the second goes back to light.
        sheet->darkSwitch()->click();
        const QColor background = dark ? SizesSheet::darkBackground : SizesSheet::lightBackground;
        for (SizeTile* tile : sheet->tiles()) {
            EXPECT_TRUE(tile->accessibleDescription().endsWith(dark ? QStringLiteral("fondo oscuro")
                                                                    : QStringLiteral("fondo claro")));
            for (TruePixelsImage* picture : tile->images()) {
                EXPECT_EQ(picture->background(), background);
                // Only the pictures at true size are compared pixel by pixel here; for the
                // magnified and reduced ones the background property is all that is checked.
                if (picture->magnification() == 1) {
                    EXPECT_EQ(wrongPixels(*picture, entries.at(tile->accessibleName())), 0)
                        << tile->accessibleName().toStdString();
                }
            }
        }
    }
}

TEST_F(SheetFixture, ReadsAsTheTitleThenEachSizeOnceWithItsCaptionThenItsControls)
{
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("logo.icns"));

    QStringList images, descriptions, controls;
    // A std::function, because the lambda calls itself by name. It goes depth first in child order
    // and notes a node before its children, so the lists come out in the order of the
    // accessibility tree.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            // If the pictures inside a tile were exposed as graphics of their own, their names
            // would land in this list too and break the comparison with the ten sizes.
            if (child->role() == QAccessible::Graphic) {
                images << child->text(QAccessible::Name);
                descriptions << child->text(QAccessible::Description);
                EXPECT_TRUE(child->state().focusable) << "a Tab stop";
            }
            if (child->role() == QAccessible::PushButton || child->role() == QAccessible::CheckBox)
                controls << child->text(QAccessible::Name);
            walk(child);
        }
    };
    walk(dialog);
    QStringList expected;
    for (const char* name : {"16 × 16", "16 × 16 @2x", "32 × 32", "32 × 32 @2x", "128 × 128", "128 × 128 @2x",
                             "256 × 256", "256 × 256 @2x", "512 × 512", "512 × 512 @2x"})
        expected << QString::fromUtf8(name);
    EXPECT_EQ(images, expected) << "each size once, smallest first";
    // Stops the test when the count is off, since fixed positions are read next. Position 3 is "32
    // × 32 @2x", whose description gives its 64 real pixels.
    ASSERT_EQ(descriptions.size(), 10);
    EXPECT_EQ(descriptions[0], QString::fromUtf8("16 × 16 píxeles, ampliado 8× y a tamaño real, sobre fondo claro"));
    EXPECT_EQ(descriptions[3], QString::fromUtf8("64 × 64 píxeles, a tamaño real, sobre fondo claro"));
    EXPECT_EQ(descriptions[9], QString::fromUtf8("1024 × 1024 píxeles, reducido a 128 × 128, sobre fondo claro"));
    const QStringList controlsAfter{QStringLiteral("Fondo oscuro"), QString::fromUtf8("Usar un dibujo propio…"),
                                    QStringLiteral("Quitar dibujo propio"), QStringLiteral("Aceptar")};
    EXPECT_EQ(controls, controlsAfter);

    // Tab goes from tile to tile, then to the switch and the buttons that can act; nothing
    // silent between.
    sheet->tiles().first()->setFocus(Qt::TabFocusReason);
    QStringList order;
    // Thirteen stops: the ten tiles and the three controls that can take focus. The name is noted
    // before Tab is pressed, so the first one is the tile focused above.
    for (int i = 0; i < 13; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        order << focused->accessibleName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // "Quitar dibujo propio" waits, disabled, for a size drawn by hand.
    const QStringList reachable{controlsAfter[0], controlsAfter[1], controlsAfter[3]};
    EXPECT_EQ(order, expected + reachable);
}

TEST_F(SheetFixture, AceptarAndEscapeCloseIt)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Aceptar");
        // A QPointer turns null when the sheet is destroyed, which is what the last check looks
        // at; a plain pointer would be left dangling.
        QPointer<SizesSheet> sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->closeButton()->isDefault());
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        content.settle();
        // Qt does not carry out a deleteLater() in ordinary event processing while no event loop
        // is running, so pending deletions are sent by hand, for all objects.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sheet) << "gone once closed";
    }
}

TEST_F(SheetFixture, AnIconThatIsGoneOrDamagedIsSaidSoInsteadOfPictures)
{
    // The file goes after the state was given its URL, so the window still offers its sizes and
    // the sheet is the one to find it missing.
    fs::remove(icon);
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->images().isEmpty());
    QStringList texts;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("El icono ya no está en:\n") + desktop::qStringFromPath(icon)));
    QTest::keyClick(sheet, Qt::Key_Escape);
    content.settle();

    // Now a file is at the same path again but cannot be read as an icon, which has to give a
    // different message from the missing one.
    writeFile(icon, std::vector<std::uint8_t>{'i', 'c', 'n', 's', 0, 0, 0, 9, 0});
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    texts.clear();
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("No se pudo leer el icono:\n") + desktop::qStringFromPath(icon)));
}

// Pressing on the status and moving starts a drag of the icon's file. The display-less
// platform ends a drag at once; the drag object stays until the next deferred deletion.
TEST_F(SheetFixture, TheStatusDragsTheIconsURLOutAsACopyOnlyWhileTheIconExists)
{
    QWidget* status = content.view->dropArea()->statusLine();
    const auto dragFrom = [&]() -> QDrag* {
        // Drags of an earlier call are deleted first, or findChild() would return one of them and
        // the last call could not give nullptr. A pointer from one call is therefore no longer
        // valid after the next.
        for (QDrag* old : status->findChildren<QDrag*>())
            delete old;
        QTest::mousePress(status, Qt::LeftButton, {}, QPoint(10, 5));
        // The move has to pass the start distance to count as a drag and not as a click: with a
        // distance of 10, x goes from 10 to 40.
        QTest::mouseMove(status, QPoint(10 + 3 * QApplication::startDragDistance(), 5));
        QTest::mouseRelease(status, Qt::LeftButton, {}, QPoint(10 + 3 * QApplication::startDragDistance(), 5));
        return status->findChild<QDrag*>();
    };
    QDrag* drag = dragFrom();
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(drag->mimeData(), nullptr);
    EXPECT_EQ(drag->mimeData()->urls(), QList<QUrl>{desktop::fileURLFromPath(icon)});
    EXPECT_TRUE(drag->mimeData()->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction) << "nothing of ours is moved";
    EXPECT_EQ(status->cursor().shape(), Qt::OpenHandCursor);

    // Only the state forgets the icon here, the file stays on disk: the drag and the open hand
    // depend on the URL in the state.
    content.state().setGeneratedICNSURL(std::nullopt);
    content.settle();
    EXPECT_EQ(dragFrom(), nullptr);
    EXPECT_NE(status->cursor().shape(), Qt::OpenHandCursor);
}

}  // namespace
}  // namespace glyphmill::testing
