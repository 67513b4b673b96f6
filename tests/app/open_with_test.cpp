// `glyphmill FILE…`: a window per file, each with its picture taken in as the dialog would.
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "app/open_with.hpp"
#include "engine/icon_generator_error.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/views/view_fixtures.hpp"
#include "window/content_view.hpp"

namespace glyphmill::testing {
namespace {

namespace fs = std::filesystem;

class OpenWith : public ::testing::Test {
protected:
    // The application's callback reads this member, so it must stay declared first: members are
    // destroyed in reverse order.
    FakeDesktop fakes;
    app::GlyphmillApp glyphmill{[this](QWidget*) { return fakes.services(); }};
    TempFolder folder;

    ~OpenWith() override
    {
        QApplication::closeAllWindows();
        drainPostedEvents();
    }

    static const window::state::WindowState& stateOf(app::MainWindow* window) { return *window->content()->state(); }
};

TEST_F(OpenWith, NoFileOpensOneEmptyWindow)
{
    const auto windows = app::openWindows(glyphmill, {});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_FALSE(stateOf(windows[0]).selectedURL());
    EXPECT_EQ(stateOf(windows[0]).statusMessage(),
              QString::fromUtf8("Arrastra aquí una imagen PNG de 1024×1024 píxeles."));
    // Zero calls show that opening without files does not ask for a picture by itself.
    EXPECT_EQ(fakes.pictureDialog->calls, 0);
}

TEST_F(OpenWith, EachFileGetsItsOwnWindowAcceptedOrRefusedAsIfPicked)
{
    // One picture to accept, one to refuse for its size, and one whose two dots show that just the
    // last extension goes: `mi.icono.png` must give the name `mi.icono`.
    const fs::path logo = writePng(folder / "Logo.png", 1024, 1024);
    const fs::path small = writePng(folder / "small.png", 64, 64);
    const fs::path second = writePng(folder / "mi.icono.png", 1024, 1024);

    // The relative name is taken from the current folder, as a shell user means it.
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    const auto windows = app::openWindows(glyphmill, {"Logo.png", small, second});
    // The current folder belongs to the whole process, so it is put back before the first
    // assertion; a fatal failure below cannot leave later tests in the temporary folder.
    fs::current_path(before);

    ASSERT_EQ(windows.size(), 3u);
    for (app::MainWindow* window : windows)
        EXPECT_TRUE(window->isVisible());

    const window::state::WindowState& first = stateOf(windows[0]);
    // The argument was the bare `Logo.png`, yet the state must hold the full path, which stays
    // valid now that the current folder has changed back.
    EXPECT_EQ(first.selectedURL(), logo);
    EXPECT_TRUE(first.previewImage());
    EXPECT_EQ(first.outputName(), QStringLiteral("Logo"));
    EXPECT_EQ(first.statusMessage(), QString::fromUtf8("Imagen válida · 1024×1024 píxeles"));
    EXPECT_FALSE(first.errorMessage());

    // A refused file still gets its window. No picture is kept, the output name stays at its
    // default instead of becoming `small`, and the error names the size found, 64 by 64.
    const window::state::WindowState& refused = stateOf(windows[1]);
    EXPECT_FALSE(refused.selectedURL());
    EXPECT_EQ(refused.outputName(), QStringLiteral("AppIcon"));
    EXPECT_EQ(refused.statusMessage(), QString::fromUtf8("La imagen seleccionada no es válida."));
    EXPECT_EQ(refused.errorMessage(),
              QString::fromStdString(engine::IconGeneratorError::invalidSize(64, 64).errorDescription()));

    // Each window starts afresh, so the third fills in its own name.
    EXPECT_EQ(stateOf(windows[2]).outputName(), QStringLiteral("mi.icono"));
    EXPECT_EQ(fakes.pictureDialog->calls, 0);
}

}  // namespace
}  // namespace glyphmill::testing
