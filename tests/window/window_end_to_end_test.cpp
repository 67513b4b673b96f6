// The real window from a dropped file to the produced icon: real actions, real engine and the
// two tools of this build, with only the destination dialog and the file manager faked.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/desktop/path_text.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/png_fixture.hpp"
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

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;

// Drags the file over the drop area and drops it there, as a file manager would.
bool dragAndDrop(window::views::DropAreaView& drop, const fs::path& file)
{
    // Both events only point at this data, so it has to outlive the two sendEvent calls.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(desktop::qStringFromPath(file))});
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drop, &enter);
    // sendEvent delivers synchronously, so the answer can be read at once. A drag refused on entry
    // gets no drop, and the helper stops here with false.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&drop, &dropped);
    return dropped.isAccepted();
}

TEST(WindowEndToEnd, DropGenerateAndReveal)
{
    TempFolder folder;
    // One solid colour lets a single pixel of the preview stand for the whole picture further
    // down.
    const fs::path picture = writeSolidPng(folder / "logo.png", 1024, 1024, {30, 120, 200, 255});
    const fs::path destination = folder / "iconos";
    fs::create_directory(destination);

    ShownContent content;
    auto& drop = *content.view->dropArea();
    ASSERT_TRUE(dragAndDrop(drop, picture));
    // A true answer to the drop means only that loading has begun. The file is taken in by a
    // posted call, so events must run before the selection appears.
    ASSERT_TRUE(processEventsUntil([&] { return content.state().selectedURL().has_value(); }));
    content.settle();

    EXPECT_EQ(drop.titleLine()->text(), QStringLiteral("logo.png"));
    EXPECT_EQ(drop.statusLine()->text(), QString::fromUtf8("Imagen válida · 1024×1024 píxeles"));
    // A fresh window starts with the name "AppIcon"; accepting logo.png replaces it with the name
    // minus its extension.
    EXPECT_EQ(content.view->settings()->nameField()->text(), QStringLiteral("logo"));
    const QImage shot = content.view->grab().toImage();
    EXPECT_TRUE(
        nearColour(pixelOf(shot, *content.view, *drop.pictureSlot(), QPoint(105, 105)), QColor(30, 120, 200), 3))
        << "the preview shows the dropped picture";

    // The answer must be in place before the click, because the checks right after it expect the
    // job to be running already.
    content.fakes.destinationDialog->answers = {destination};
    auto* generate = content.view->actionBar()->generateButton();
    ASSERT_TRUE(generate->isAvailable());
    // Measured while the button is ready, for comparison with its width while busy.
    const int readyWidth = generate->width();
    QTest::mouseClick(generate, Qt::LeftButton);
    // The job's outcome arrives as a posted event, so the busy look is there until it is handled.
    EXPECT_TRUE(content.view->actionBar()->spinner()->isVisible());
    EXPECT_FALSE(generate->isAvailable());
    EXPECT_EQ(generate->width(), readyWidth) << "the spinner keeps the button's width";

    // The job's end is published in one posted call that clears isGenerating first, so by the time
    // this wait ends the path and the status are written too.
    ASSERT_TRUE(processEventsUntil([&] { return !content.state().isGenerating(); }));
    content.settle();
    EXPECT_FALSE(content.state().errorMessage()) << content.state().errorMessage().value_or("").toStdString();
    EXPECT_EQ(drop.statusLine()->text(), QString::fromUtf8("Icono creado correctamente:\nlogo.icns"));
    // An ICNS file opens with these four bytes, so this shows a real container was written and not
    // just a file of that name.
    EXPECT_EQ(leadingBytes(destination / "logo.icns", 4), "icns");
    // The iconset folder stays beside the icon because keepIconset starts out true and the test
    // leaves it so.
    EXPECT_TRUE(fs::is_directory(destination / "logo.iconset"));

    auto* reveal = content.view->actionBar()->revealButton();
    ASSERT_TRUE(reveal->isVisible());
    EXPECT_EQ(reveal->text(), QStringLiteral("Mostrar en Finder"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_EQ(content.fakes.revealer->revealed, std::vector<fs::path>{destination / "logo.icns"});
}

TEST(WindowEndToEnd, RefusedFileShowsTheAlertAndAceptarClearsIt)
{
    TempFolder folder;
    // Half the required side: a readable PNG that fails on its size.
    const fs::path small = writePng(folder / "small.png", 512, 512);

    ShownContent content;
    ASSERT_TRUE(dragAndDrop(*content.view->dropArea(), small));
    ASSERT_TRUE(processEventsUntil([&] { return content.view->alert()->box() != nullptr; }));
    QMessageBox* box = content.view->alert()->box();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Glyphmill"));
    EXPECT_EQ(box->text(), QStringLiteral("<b>No se pudo generar el icono</b>"));
    // Compared with the state's message instead of a literal, so the test does not depend on the
    // engine's wording.
    EXPECT_EQ(box->informativeText(), *content.state().errorMessage());
    EXPECT_EQ(content.view->dropArea()->statusLine()->text(), QStringLiteral("La imagen seleccionada no es válida."));
    // A refusal clears the selected file, and without one there is nothing to generate from.
    EXPECT_FALSE(content.view->actionBar()->generateButton()->isAvailable());

    // The pointer is not used after this click, since the alert is expected to have let go of its
    // box by the time events settle.
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    content.settle();
    EXPECT_FALSE(content.state().errorMessage().has_value());
    EXPECT_EQ(content.view->alert()->box(), nullptr);
}

}  // namespace
}  // namespace glyphmill::testing
