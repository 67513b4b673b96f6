// The sheet of a made icon's sizes, and dragging the made icon out of the window.
#include <QAccessible>
#include <QApplication>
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
using window::views::TruePixelsImage;

// The pictures of the icon file as another reader sees them: its elements unpacked into
// iconset files and those decoded by Qt's own PNG reader, by the size each file's name gives.
std::map<QString, QImage> entriesOf(const fs::path& icon)
{
    std::map<QString, QImage> entries;
    for (const icns::IconFile& file : icns::unpackIconset(icns::readContainerFile(icon), icon)) {
        // "icon_16x16@2x.png" → "16 × 16 @2x"
        QString name = QString::fromStdString(file.filename).mid(5).chopped(4);
        // The first five characters, "icon_", and the last four, ".png", are already cut off.
        // "16x16@2x" has the side "16" before its first x, and the ending "@2x" is put back after
        // a space.
        const bool twice = name.endsWith(QStringLiteral("@2x"));
        const QString side = name.section(QLatin1Char('x'), 0, 0);
        name = side + QString::fromUtf8(" × ") + side + (twice ? QStringLiteral(" @2x") : QString());
        QImage image;
        image.loadFromData(file.png.data(), int(file.png.size()), "PNG");
        // QImage equality also compares the pixel format, so both sides of a later comparison are
        // brought to the same one.
        entries[name] = image.convertToFormat(QImage::Format_RGBA8888);
    }
    return entries;
}

// Shows a window whose made icon is a real file. The order of the members matters: the folder must
// exist before the icon is written into it, and the content is destroyed before the folder.
struct SheetFixture : ::testing::Test {
    TempFolder folder;
    fs::path icon = writeFixtureIcon(folder / "logo.icns");
    ShownContent content;

    void SetUp() override
    {
        applyLook(content.state(), "done");
        // Has to follow applyLook, which sets a made-up icon path of its own; in the other order
        // the sheet would be asked to show a file that doesn't exist.
        content.state().setGeneratedICNSURL(icon);
        content.settle();
    }

    // Opens the sheet as a user would, through the button in the action bar, and lets the window
    // settle before looking for it. The result is null if no sheet appeared, so callers assert it
    // first.
    SizesSheet* openSheet()
    {
        auto* button = content.view->actionBar()->sizesButton();
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        content.settle();
        return content.view->findChild<SizesSheet*>();
    }
};

TEST_F(SheetFixture, ShowsEveryPictureOfTheFilePixelForPixelAtItsTruePixelsOnLightAndDark)
{
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("logo.icns"));

    const std::map<QString, QImage> entries = entriesOf(icon);
    ASSERT_EQ(entries.size(), 10u);
    // Counts by size name, kept apart for pictures at true size and magnified ones, and compared
    // with the expected numbers after the loop.
    std::map<QString, int> shown, magnified;
    for (TruePixelsImage* picture : sheet->images()) {
        const QString name = picture->accessibleName();
        SCOPED_TRACE(name.toStdString() + (picture->magnification() == 1 ? "" : " magnified") +
                     (picture->background() == SizesSheet::darkBackground ? " on dark" : " on light"));
        ASSERT_TRUE(entries.count(name));
        const QImage& entry = entries.at(name);
        EXPECT_EQ(picture->image().convertToFormat(QImage::Format_RGBA8888), entry) << "what the file holds";
        (picture->magnification() == 1 ? shown : magnified)[name] += 1;

        // Drawn as it is: each of its pixels on `magnification` × `magnification` screen
        // pixels, over the background and nowhere smoothed.
        const int times = picture->magnification();
        const QImage drawn = picture->grab().toImage();
        // The loops below use widget coordinates as image pixels, which only matches at a ratio of
        // 1.
        ASSERT_EQ(drawn.devicePixelRatio(), 1.0);
        const QSize size = entry.size() * times;
        ASSERT_GE(picture->width(), size.width());
        ASSERT_GE(picture->height(), size.height());
        // The picture is expected in the centre of its widget: 16 pixels in a widget 40 wide would
        // start at x = 12.
        const QPoint origin((picture->width() - size.width()) / 2, (picture->height() - size.height()) / 2);
        // Mismatches are counted and checked once, since a check for each pixel could print up to
        // a million failures for one 1024 pixel picture.
        int wrong = 0;
        // Integer division maps each block of screen pixels to one source pixel: at magnification
        // 4, x from 0 to 3 reads source column 0 and x = 4 reads column 1. Smoothing would blend
        // neighbours at the block borders and be counted. The tolerance of 1 allows for rounding
        // in the painter's blending.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!nearColour(drawn.pixelColor(origin + QPoint(x, y)),
                                blended(picture->background(), entry.pixelColor(x / times, y / times)), 1))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "of " << size.width() * size.height() << " pixels";
        // The pixel diagonally outside the top left corner must be bare background, so the widget
        // needs a margin of at least one pixel around the picture.
        EXPECT_EQ(drawn.pixelColor(origin - QPoint(1, 1)), picture->background());
    }
    // Indexing `shown` adds a zero for a missing name, so a size the sheet left out fails here as
    // 0 instead of 2.
    for (const auto& [name, image] : entries)
        EXPECT_EQ(shown[name], 2) << name.toStdString() << ": once on light, once on dark";
    // The whole map is compared, so a magnified picture of any other size fails as well as a
    // missing one.
    EXPECT_EQ(magnified, (std::map<QString, int>{{QString::fromUtf8("16 × 16"), 2},
                                                 {QString::fromUtf8("16 × 16 @2x"), 2},
                                                 {QString::fromUtf8("32 × 32"), 2}}));
}

TEST_F(SheetFixture, IsADialogNamedByTheFileWhosePicturesAreImagesNamedBySize)
{
    SizesSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("logo.icns"));

    std::map<QString, int> images;
    QStringList buttons;
    // A std::function, because the lambda has to call itself by name to go down the tree.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            // An accessible child can be null, and the walk would otherwise read its role through
            // a null pointer.
            if (!child)
                continue;
            if (child->role() == QAccessible::Graphic) {
                images[child->text(QAccessible::Name)] += 1;
                EXPECT_FALSE(child->text(QAccessible::Description).isEmpty());
            }
            if (child->role() == QAccessible::PushButton)
                buttons << child->text(QAccessible::Name);
            walk(child);
        }
    };
    walk(dialog);
    std::map<QString, int> expected;
    for (const char* name : {"16 × 16", "16 × 16 @2x", "32 × 32"})
        expected[QString::fromUtf8(name)] = 4;  // magnified and true, each on light and dark
    for (const char* name :
         {"32 × 32 @2x", "128 × 128", "128 × 128 @2x", "256 × 256", "256 × 256 @2x", "512 × 512", "512 × 512 @2x"})
        expected[QString::fromUtf8(name)] = 2;
    // Adds up to 3 × 4 + 7 × 2 = 26 pictures. Comparing whole maps also catches an image with an
    // unexpected name or none.
    EXPECT_EQ(images, expected);
    // List equality means this is the only push button exposed to assistive tools, not just one
    // among several.
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Aceptar")});
}

TEST_F(SheetFixture, AceptarAndEscapeCloseIt)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Aceptar");
        // A new sheet is opened on each pass, so the second pass also shows that the button still
        // works after the first sheet was closed.
        QPointer<SizesSheet> sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->closeButton()->isDefault());
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        content.settle();
        // Qt holds deferred deletions back until control returns to the event loop that they were
        // posted from, which doesn't happen inside a test body. Sending them by hand lets the
        // QPointer turn null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sheet) << "gone once closed";
    }
}

TEST_F(SheetFixture, AnIconThatIsGoneOrDamagedIsSaidSoInsteadOfPictures)
{
    // Only the file goes; the state still holds its URL, so the button stays and the sheet has to
    // find out on opening that the icon is missing.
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

    // The magic and a big-endian length of 9, which matches the 9 bytes written. The single byte
    // left is too short for an element's 8 byte header, so the damage lies after a plausible file
    // header.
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
        // Drags of an earlier call are removed first, or findChild could return one of them and
        // hide that no new drag began. A drag returned by one call must therefore not be used
        // after the next.
        for (QDrag* old : status->findChildren<QDrag*>())
            delete old;
        QTest::mousePress(status, Qt::LeftButton, {}, QPoint(10, 5));
        // Moves well past the distance at which Qt takes a press for a drag: with a distance of 10
        // the mouse goes from x = 10 to x = 40.
        QTest::mouseMove(status, QPoint(10 + 3 * QApplication::startDragDistance(), 5));
        QTest::mouseRelease(status, Qt::LeftButton, {}, QPoint(10 + 3 * QApplication::startDragDistance(), 5));
        return status->findChild<QDrag*>();
    };
    QDrag* drag = dragFrom();
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(drag->mimeData(), nullptr);
    EXPECT_EQ(drag->mimeData()->urls(), QList<QUrl>{desktop::fileURLFromPath(icon)});
    EXPECT_TRUE(drag->mimeData()->hasFormat(QStringLiteral("text/uri-list")));
    // Compared for equality, so offering a move or a link besides the copy would fail.
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction) << "nothing of ours is moved";
    EXPECT_EQ(status->cursor().shape(), Qt::OpenHandCursor);

    // With no icon in the state the same gesture must start nothing. The status line stays the
    // same widget, so its cursor is checked for the change too.
    content.state().setGeneratedICNSURL(std::nullopt);
    content.settle();
    EXPECT_EQ(dragFrom(), nullptr);
    EXPECT_NE(status->cursor().shape(), Qt::OpenHandCursor);
}

}  // namespace
}  // namespace glyphmill::testing
