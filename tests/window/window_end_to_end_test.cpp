// The real window from a dropped file to the produced icon: real actions, real engine and the
// two tools of this build, with only the destination dialog and the file manager faked.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/desktop/path_text.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/views/pixels.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/busy_spinner.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/error_alert.hpp"
#include "window/views/picture_slot.hpp"
#include "window/views/settings_view.hpp"
#include "window/views/sizes_sheet.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;

// Drags the file over the drop area and drops it there, as a file manager would.
bool dragAndDrop(QWidget& drop, const fs::path& file)
{
    // The events only point to the mime data, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(desktop::qStringFromPath(file))});
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drop, &enter);
    // Qt offers a drop only to a target that accepted the drag. Stopping here keeps the helper
    // from delivering a drop that a real drag would never produce.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drop, &dropped);
    return dropped.isAccepted();
}

// Walks the whole path through the widgets, checking at each stage that the view shows what the
// state holds. The steps depend on each other: without a picture there is nothing to generate, and
// without an icon nothing to reveal.
TEST(WindowEndToEnd, DropGenerateAndReveal)
{
    TempFolder folder;
    // A single colour fills the picture, so one pixel of the preview is enough to recognise it,
    // wherever scaling puts the edges.
    const fs::path picture = writeSolidPng(folder / "logo.png", 1024, 1024, {30, 120, 200, 255});
    const fs::path destination = folder / "iconos";
    fs::create_directory(destination);

    ShownContent content;
    auto& drop = *content.view->dropArea();
    ASSERT_TRUE(dragAndDrop(drop, picture));
    // The drop returns before the file has been read, so the selection appears only after events
    // are processed.
    ASSERT_TRUE(processEventsUntil([&] { return content.state().selectedURL().has_value(); }));
    content.settle();

    EXPECT_EQ(drop.titleLine()->text(), QStringLiteral("logo.png"));
    EXPECT_EQ(drop.statusLine()->text(), QString::fromUtf8("Imagen válida · 1024×1024 píxeles"));
    EXPECT_EQ(content.view->settings()->nameField()->text(), QStringLiteral("logo"));
    const QImage shot = content.view->grab().toImage();
    // The sample is taken inside the picture slot, and a tolerance of 3 allows for small colour
    // shifts from scaling and painting.
    EXPECT_TRUE(
        nearColour(pixelOf(shot, *content.view, *drop.pictureSlot(), QPoint(105, 105)), QColor(30, 120, 200), 3))
        << "the preview shows the dropped picture";

    // Queued before the click, because the destination is asked for while the click is being
    // handled.
    content.fakes.destinationDialog->answers = {destination};
    auto* generate = content.view->actionBar()->generateButton();
    ASSERT_TRUE(generate->isAvailable());
    // Measured while the button is ready, to compare with its width once the spinner shows.
    const int readyWidth = generate->width();
    QTest::mouseClick(generate, Qt::LeftButton);
    // The job's outcome arrives as a posted event, so the busy look is there until it is handled.
    EXPECT_TRUE(content.view->actionBar()->spinner()->isVisible());
    EXPECT_FALSE(generate->isAvailable());
    EXPECT_EQ(generate->width(), readyWidth) << "the spinner keeps the button's width";

    ASSERT_TRUE(processEventsUntil([&] { return !content.state().isGenerating(); }));
    content.settle();
    EXPECT_FALSE(content.state().errorMessage()) << content.state().errorMessage().value_or("").toStdString();
    EXPECT_EQ(drop.statusLine()->text(), QString::fromUtf8("Icono creado correctamente:\nlogo.icns"));
    EXPECT_EQ(leadingBytes(destination / "logo.icns", 4), "icns");
    // Nobody touched the setting in this window, so the iconset folder is kept by default.
    EXPECT_TRUE(fs::is_directory(destination / "logo.iconset"));

    auto* reveal = content.view->actionBar()->revealButton();
    ASSERT_TRUE(reveal->isVisible());
    EXPECT_EQ(reveal->text(), QStringLiteral("Mostrar en Finder"));
    // The click has to hand over the .icns file itself, not its folder or the iconset kept beside
    // it.
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_EQ(content.fakes.revealer->revealed, std::vector<fs::path>{destination / "logo.icns"});
}

// A picture of 512 by 512 is readable but too small, so the refusal has to travel from the
// engine's check through the state to a visible dialog, and dismissing the dialog has to travel
// back and clear the state.
TEST(WindowEndToEnd, RefusedFileShowsTheAlertAndAceptarClearsIt)
{
    TempFolder folder;
    const fs::path small = writePng(folder / "small.png", 512, 512);

    ShownContent content;
    ASSERT_TRUE(dragAndDrop(*content.view->dropArea(), small));
    // Waits for the dialog rather than for the error in the state, since the dialog is what the
    // next checks use.
    ASSERT_TRUE(processEventsUntil([&] { return content.view->alert()->dialog() != nullptr; }));
    window::views::AlertDialog* box = content.view->alert()->dialog();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Glyphmill"));
    EXPECT_EQ(box->headingLabel()->text(), QStringLiteral("<b>No se pudo generar el icono</b>"));
    EXPECT_EQ(box->messageLabel()->text(), *content.state().errorMessage());
    EXPECT_EQ(content.view->dropArea()->statusLine()->text(), QStringLiteral("La imagen seleccionada no es válida."));
    // The refused file left no picture selected, so there is nothing to generate from.
    EXPECT_FALSE(content.view->actionBar()->generateButton()->isAvailable());

    // The box pointer is not used after this click, because dismissing the alert may destroy the
    // dialog; the alert is asked again instead.
    QTest::mouseClick(box->button(), Qt::LeftButton);
    content.settle();
    EXPECT_FALSE(content.state().errorMessage().has_value());
    EXPECT_EQ(content.view->alert()->dialog(), nullptr);
}

// A size drawn by hand, dropped on its tile of the sheet: the icon and its kept folder are made
// again with it, as Pillow reads them; a drawing of another size changes nothing; "Quitar dibujo
// propio" brings back the very icon made without it.
TEST(WindowEndToEnd, ADrawingDroppedOnATileReplacesThatSizeAndCanBeTakenBack)
{
    TempFolder folder;
    const fs::path picture = writePng(folder / "logo.png", 1024, 1024);
    const fs::path drawn = writePng(folder / "dibujo32.png", 32, 32, {6, 8, false, false});
    const fs::path thirty = writePng(folder / "treinta.png", 30, 30);
    const fs::path destination = folder / "iconos";
    fs::create_directory(destination);

    ShownContent content;
    ASSERT_TRUE(dragAndDrop(*content.view->dropArea(), picture));
    ASSERT_TRUE(processEventsUntil([&] { return content.state().selectedURL().has_value(); }));
    content.fakes.destinationDialog->answers = {destination};
    QTest::mouseClick(content.view->actionBar()->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !content.state().isGenerating(); }));
    ASSERT_FALSE(content.state().errorMessage()) << content.state().errorMessage()->toStdString();
    // These bytes are the baseline. Removing the drawing later must reproduce them exactly, which
    // also requires the engine to give identical output for identical input.
    const std::vector<std::uint8_t> resized = readFile(destination / "logo.icns");
    content.settle();

    QTest::mouseClick(content.view->actionBar()->sizesButton(), Qt::LeftButton);
    content.settle();
    auto* sheet = content.view->findChild<window::views::SizesSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Tiles are looked up by accessible name on each call, so no pointer is kept while the icon is
    // remade. An unknown name gives null, so the first tile used is checked before it is
    // dereferenced.
    const auto tileNamed = [&](const char* name) -> window::views::SizeTile* {
        for (window::views::SizeTile* tile : sheet->tiles())
            if (tile->accessibleName() == QString::fromUtf8(name))
                return tile;
        return nullptr;
    };
    // Names come in the sheet's own order, which the comparisons with expected lists rely on.
    const auto drawnTiles = [&] {
        QStringList names;
        for (const window::views::SizeTile* tile : sheet->tiles())
            if (tile->entry().drawn)
                names << tile->accessibleName();
        return names;
    };
    ASSERT_NE(tileNamed("16 × 16 @2x"), nullptr);
    EXPECT_TRUE(drawnTiles().isEmpty());

    // The tile stands for 16 points at double scale, which is 32 pixels, so the 32 by 32 drawing
    // fits it.
    ASSERT_TRUE(dragAndDrop(*tileNamed("16 × 16 @2x"), drawn));
    // The sheet is busy as soon as the drop returns, so the wait that follows cannot pass before
    // the remake has begun.
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_EQ(sheet->status(), QString::fromUtf8("Rehaciendo el icono…"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(sheet->status(), QString::fromUtf8("Icono rehecho con tu dibujo de 32 × 32 píxeles."));
    // Both entries of 32 pixels are the drawing, in the sheet and in the files.
    EXPECT_EQ(drawnTiles(), (QStringList{QString::fromUtf8("16 × 16 @2x"), QString::fromUtf8("32 × 32")}));
    // Both sides are converted to one pixel format, because images stored in different formats
    // need not compare equal even when they look the same.
    const QImage drawing = QImage(desktop::qStringFromPath(drawn)).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(tileNamed("32 × 32")->images().front()->image().convertToFormat(QImage::Format_RGBA8888), drawing);
    // A separate program reads the results, so a mistake shared by the engine's writer and this
    // application's own reader would still be noticed. Two lines of output match the two entries
    // of 32 pixels.
    const auto pillow = runProgram(
        GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_CHECK_DRAWN, destination.string(), "logo", "32=" + drawn.string()});
    EXPECT_EQ(pillow.exitCode, 0) << pillow.output << pillow.errors;
    EXPECT_EQ(lineCount(pillow.output), 2u) << pillow.output;
    // This file belongs to the plain 32 by 32 entry, although the drawing was dropped on the other
    // tile; it shows that a drawing goes with a pixel size and not with a single tile.
    EXPECT_EQ(QImage(desktop::qStringFromPath(destination / "logo.iconset" / "icon_32x32.png"))
                  .convertToFormat(QImage::Format_RGBA8888),
              drawing);
    const std::vector<std::uint8_t> withDrawing = readFile(destination / "logo.icns");
    EXPECT_NE(withDrawing, resized);

    // Another size is refused at once, naming both, and nothing is made again.
    ASSERT_TRUE(dragAndDrop(*tileNamed("32 × 32"), thirty));
    // The drop is accepted as a gesture even though its drawing is refused, so the refusal is read
    // from the sheet's status. The wait passes at once if the sheet never became busy.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(sheet->status(), QString::fromUtf8("El dibujo «treinta.png» mide 30×30 píxeles. Para el tamaño de "
                                                 "32×32 píxeles debe medir exactamente 32×32 píxeles."));
    // The identical bytes and the two tiles still drawn show that the refusal also left the
    // earlier drawing in force.
    EXPECT_EQ(readFile(destination / "logo.icns"), withDrawing);
    EXPECT_EQ(drawnTiles().size(), 2);

    // Back to the resized entries of the tile chosen.
    QTest::mouseClick(tileNamed("32 × 32"), Qt::LeftButton);
    // The button acts on the chosen tile, so the click on the tile has to come first. It must also
    // be enabled, since a click on a disabled button does nothing and the next wait would pass at
    // once.
    ASSERT_NE(sheet->removeDrawingButton(), nullptr);
    ASSERT_TRUE(sheet->removeDrawingButton()->isEnabled());
    QTest::mouseClick(sheet->removeDrawingButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(sheet->status(),
              QString::fromUtf8("Icono rehecho con el tamaño de 32 × 32 píxeles reducido de la imagen."));
    // Removing it through one tile clears both, including 16 × 16 @2x, where the drawing was first
    // dropped.
    EXPECT_TRUE(drawnTiles().isEmpty());
    EXPECT_EQ(readFile(destination / "logo.icns"), resized);
    // The same tile is still chosen but now has no drawing, so there is nothing left to remove.
    EXPECT_FALSE(sheet->removeDrawingButton()->isEnabled());

    // "Usar un dibujo propio…" asks for the drawing of the tile chosen last; a cancelled dialog
    // changes nothing.
    const fs::path drawn16 = writePng(folder / "dibujo16.png", 16, 16);
    QTest::mouseClick(tileNamed("16 × 16"), Qt::LeftButton);
    EXPECT_EQ(sheet->currentTile(), tileNamed("16 × 16"));
    // The first request is cancelled and the second gets the file, which makes two dialog calls in
    // all.
    content.fakes.pictureDialog->answers = {std::nullopt, drawn16};
    QTest::mouseClick(sheet->useDrawingButton(), Qt::LeftButton);
    // Checked before events are processed: a cancel must not start a remake even briefly.
    EXPECT_FALSE(sheet->isBusy());
    QTest::mouseClick(sheet->useDrawingButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isBusy(); }));
    EXPECT_EQ(content.fakes.pictureDialog->calls, 2);
    EXPECT_EQ(sheet->status(), QString::fromUtf8("Icono rehecho con tu dibujo de 16 × 16 píxeles."));
    // Only one tile is listed this time, because no other entry measures 16 pixels, unlike the
    // pair that shared 32.
    EXPECT_EQ(drawnTiles(), QStringList{QString::fromUtf8("16 × 16")});
    // The same outside check is run with the 16-pixel drawing, which confirms that a drawing
    // picked in the dialog reaches the files just as a dropped one does.
    const auto pillow16 = runProgram(
        GLYPHMILL_PYTHON, {GLYPHMILL_PILLOW_CHECK_DRAWN, destination.string(), "logo", "16=" + drawn16.string()});
    EXPECT_EQ(pillow16.exitCode, 0) << pillow16.output << pillow16.errors;
}

}  // namespace
}  // namespace glyphmill::testing
