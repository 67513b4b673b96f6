/*
 * Checks how a picture enters a window by direct load, dialog or drop, and what acceptance and
 * refusal write into the state. All three routes end in the same loading rules, but a drop returns
 * first and loads later, so tests of drops process events before looking at the state. Expected
 * error texts are taken from the engine's own errors, so these tests follow its wording. The field
 * logs fix which fields are written and in what order, and show when nothing was written.
 */
#include <QMimeData>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/icon_generator_error.hpp"
#include "platform/desktop/path_text.hpp"
#include "tests/window/action_test_support.hpp"
#include "window/state/derived.hpp"

namespace glyphmill::window::actions {

using desktop::FilePath;
using state::WindowState;
namespace {

using test::FieldLog;
using test::WindowFixture;

// The accepted pictures in these tests measure 1024 by 1024, so one fixed text serves them all.
const QString acceptedStatus = QString::fromUtf8("Imagen v\u00e1lida \u00b7 1024\u00d71024 p\u00edxeles");
const QString refusedStatus = QString::fromUtf8("La imagen seleccionada no es v\u00e1lida.");

QString engineText(const engine::IconGeneratorError& error)
{
    return QString::fromStdString(error.errorDescription());
}

// The name is replaced only when it is empty or exactly "AppIcon". Differences in case or a
// trailing space, as in "appicon" and "AppIcon ", count as a name the user chose and are left
// alone.
TEST(LoadImage, AcceptanceFillsInTheNameOnlyOverTheDefaultOrAnEmptyName)
{
    struct Case {
        QString nameBefore;
        std::string file;
        QString nameAfter;
    };
    // Only the last extension is removed, in either case: "mi.icono.png" gives "mi.icono" and
    // "GRANDE.PNG" gives "GRANDE". A replaced name may also end up empty, as ".png" shows.
    const std::vector<Case> cases = {
        {"AppIcon", "Logo.png", "Logo"},
        {"", "Logo.png", "Logo"},
        {"MiIcono", "Logo.png", "MiIcono"},
        {"appicon", "Logo.png", "appicon"},
        {"AppIcon ", "Logo.png", "AppIcon "},
        {"AppIcon", "mi.icono.png", "mi.icono"},
        {"AppIcon", "GRANDE.PNG", "GRANDE"},
        {"AppIcon", "Cami\u00f3n.png", QString::fromUtf8("Cami\u00f3n")},
        {"AppIcon", ".png", ""},  // no name of its own: the default is used, not a hidden ".png"
        {"", ".PNG", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " over '" + c.nameBefore.toStdString() + "'");
        WindowFixture window;
        const FilePath picture = window.validPicture(c.file);
        window.state->setOutputName(c.nameBefore);
        // An icon and an error are planted to show the difference between them: acceptance clears
        // the icon, which belongs to the earlier picture, but leaves the error alone.
        window.state->setGeneratedICNSURL(window.folder / "Earlier.icns");
        window.state->setErrorMessage("earlier error");

        window.actions.loadImage(picture);

        EXPECT_EQ(window.state->selectedURL(), std::optional(picture));
        ASSERT_NE(window.state->previewImage(), nullptr);
        EXPECT_EQ(window.state->previewImage()->width, 1024u);
        EXPECT_FALSE(window.state->generatedICNSURL());
        EXPECT_EQ(window.state->outputName(), c.nameAfter);
        EXPECT_EQ(window.state->statusMessage(), acceptedStatus);
        EXPECT_EQ(window.state->errorMessage(), std::optional<QString>("earlier error"));
    }
}

TEST(LoadImage, AcceptanceWritesInOrderAndASecondPictureKeepsTheFilledInName)
{
    WindowFixture window;
    window.arrangeEarlierSuccess(window.validPicture("Logo.png"));
    // Back to the default, so the next picture is allowed to fill in a name and outputName appears
    // in the log.
    window.state->setOutputName("AppIcon");
    FieldLog log(*window.state);

    window.actions.loadImage(window.validPicture("Otro.png"));
    // The picture, its preview and the cleared icon are in place before the status announces them,
    // so a listener on the status finds the new picture already there.
    EXPECT_EQ(log.writes(), (std::vector<std::string>{"selectedURL", "previewImage", "generatedICNSURL", "outputName",
                                                      "statusMessage"}));
    EXPECT_EQ(window.state->outputName(), QStringLiteral("Otro"));

    window.actions.loadImage(window.validPicture("Tercero.png"));
    // The filled-in "Otro" is no longer the default, so it is treated like a typed name and the
    // third picture does not replace it.
    EXPECT_EQ(window.state->outputName(), QStringLiteral("Otro"));
    EXPECT_EQ(window.state->selectedURL(), std::optional(window.folder / "Tercero.png"));
}

TEST(LoadImage, RefusalClearsTheEarlierPictureAndShowsTheEnginesText)
{
    WindowFixture window;
    std::filesystem::create_directory(window.folder / "carpeta.png");
    testing::writePng(window.folder / "small.png", 512, 256);
    // The copy holds the same bytes as an acceptable PNG, so its refusal can only come from the
    // .jpg name. The original real.png is used again as the earlier picture in each case.
    std::filesystem::copy_file(window.validPicture("real.png"), window.folder / "real.jpg");
    {
        std::FILE* text = std::fopen((window.folder / "notes.png").c_str(), "w");
        ASSERT_NE(text, nullptr);
        std::fputs("not a picture", text);
        std::fclose(text);
    }
    struct Case {
        std::string file;
        QString error;
    };
    // Only a readable picture of the wrong size gets an error with its measurements, here 512 and
    // 256. A wrong extension, unreadable contents, a folder and a missing file all share the
    // general error.
    const std::vector<Case> cases = {
        {"small.png", engineText(engine::IconGeneratorError::invalidSize(512, 256))},
        {"real.jpg", engineText(engine::IconGeneratorError::invalidImage())},
        {"notes.png", engineText(engine::IconGeneratorError::invalidImage())},
        {"carpeta.png", engineText(engine::IconGeneratorError::invalidImage())},
        {"missing.png", engineText(engine::IconGeneratorError::invalidImage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Arranged anew for each case, because the refusal before it emptied the fields whose
        // clearing is to be seen.
        window.arrangeEarlierSuccess(window.folder / "real.png");
        window.state->setOutputName("MiIcono");
        FieldLog log(*window.state);

        window.actions.loadImage(window.folder / c.file);

        // The error is written last, so an alert that reacts to it finds the picture already gone
        // and the status already changed. The name is not in the list: a refusal keeps what the
        // user typed.
        EXPECT_EQ(log.writes(), (std::vector<std::string>{"selectedURL", "previewImage", "generatedICNSURL",
                                                          "statusMessage", "errorMessage"}));
        EXPECT_FALSE(window.state->selectedURL());
        EXPECT_EQ(window.state->previewImage(), nullptr);
        EXPECT_FALSE(window.state->generatedICNSURL());
        EXPECT_EQ(window.state->statusMessage(), refusedStatus);
        EXPECT_EQ(window.state->errorMessage(), std::optional(c.error));
        EXPECT_EQ(window.state->outputName(), QStringLiteral("MiIcono"));
    }
}

TEST(SelectImage, LoadsTheChosenFileAndACancelChangesNothing)
{
    WindowFixture window;
    const FilePath logo = window.validPicture("Logo.png");
    // The answers are used in order: the first call picks the file and the second is a cancel.
    window.desktop.pictureDialog->answers = {logo, std::nullopt};

    window.actions.selectImage();
    EXPECT_EQ(window.state->selectedURL(), std::optional(logo));
    EXPECT_EQ(window.state->outputName(), QStringLiteral("Logo"));

    // Logging starts after the first pick, so an empty log means that the cancel itself wrote
    // nothing.
    FieldLog log(*window.state);
    window.actions.selectImage();
    EXPECT_EQ(window.desktop.pictureDialog->calls, 2);
    EXPECT_TRUE(log.writes().empty());
    EXPECT_EQ(window.state->selectedURL(), std::optional(logo));
    EXPECT_EQ(window.state->statusMessage(), acceptedStatus);
}

// The picture dialog opens where the last picture was taken from, by dialog or drop, in any
// window of the session; before any, in Pictures or else home.
TEST(SelectImage, ThePictureDialogStartsWhereTheLastPictureWasTaken)
{
    WindowFixture first;
    WindowFixture second;
    // Both windows now remember folders in one place, as windows of a session do. The actions are
    // rebuilt next so that they see it.
    second.desktop.folders = first.desktop.folders;
    second.actions = ContentActions(second.state, second.desktop.services(), second.generator.function());
    const FilePath drawings = first.folder / "Dibujos";
    const FilePath photos = first.folder / "Fotos";
    std::filesystem::create_directories(drawings);
    std::filesystem::create_directories(photos);
    const FilePath picked = testing::writePng(drawings / "Logo.png", 1024, 1024);
    const FilePath dropped = testing::writePng(photos / "Foto.png", 1024, 1024);

    first.desktop.pictureDialog->answers = {picked, std::nullopt};
    first.actions.selectImage();
    first.actions.selectImage();
    // With nothing remembered, the fake's home folder is the start. The first pick then moves the
    // start to Dibujos, and the cancel that follows does not undo it.
    EXPECT_EQ(first.desktop.pictureDialog->startFolders, (std::vector<FilePath>{"/fake-home", drawings}));

    ASSERT_TRUE(first.actions.handleDrop({dropped}));
    // The wait matters: a drop loads after handleDrop returns, and the second window should be
    // asked only once the picture has been taken in.
    ASSERT_TRUE(testing::processEventsUntil([&] { return first.state->selectedURL() == dropped; }));
    second.actions.selectImage();
    EXPECT_EQ(second.desktop.pictureDialog->startFolders, std::vector<FilePath>{photos});
}

// A name that is not valid UTF-8 names a real file all the same: it is read from its own bytes,
// and only what is shown reads U+FFFD.
TEST(LoadImage, APictureWhoseNameIsNotUTF8IsTakenInByDropOrDialog)
{
    // The two routes carry the name differently, as an encoded URI in a drop and as a path from
    // the dialog, so the bytes have to survive each of them.
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "picked");
        WindowFixture window;
        // The lone byte E9 followed by a dot is not valid UTF-8, so turning this name into text
        // and back would lose it and name a file that does not exist.
        const FilePath picture = window.validPicture("caf\xE9.png");
        if (dropped) {
            // As a file manager drags it: a URI list whose name is percent-encoded bytes.
            const QByteArray uri = desktop::fileURLFromPath(picture).toEncoded();
            ASSERT_TRUE(uri.endsWith("/caf%E9.png")) << uri.toStdString();
            QMimeData drop;
            drop.setData(QStringLiteral("text/uri-list"), uri + "\r\n");
            ASSERT_TRUE(window.actions.handleDrop(desktop::droppedFiles(drop)));
            ASSERT_TRUE(testing::processEventsUntil([&] { return window.state->selectedURL().has_value(); }));
        } else {
            window.desktop.pictureDialog->answers = {picture};
            window.actions.selectImage();
        }
        ASSERT_TRUE(window.state->selectedURL());
        // Compares the raw bytes of the paths. The displayed text would not do, since different
        // invalid bytes can all read as U+FFFD.
        EXPECT_EQ(window.state->selectedURL()->native(), picture.native());
        EXPECT_NE(window.state->previewImage(), nullptr);
        EXPECT_EQ(window.state->statusMessage(), acceptedStatus);
        EXPECT_FALSE(window.state->errorMessage());
        EXPECT_EQ(window.state->outputName(), QString::fromUtf8("caf\ufffd"));
        EXPECT_EQ(state::derived::titleLine(*window.state), QString::fromUtf8("caf\ufffd.png"));
    }
}

TEST(HandleDrop, AnEmptyDropIsRefusedAndChangesNothing)
{
    WindowFixture window;
    FieldLog log(*window.state);
    EXPECT_FALSE(window.actions.handleDrop({}));
    // Lets any work posted by the drop run first; without this, a load queued by mistake would go
    // unseen.
    testing::drainPostedEvents();
    EXPECT_TRUE(log.writes().empty());
}

// The return value only says that the drop was taken, not that the picture is valid. It has to
// come back at once, because the program the file is dragged from may be waiting for the answer.
TEST(HandleDrop, ReturnsAtOnceAndLoadsOnlyTheFirstOfSeveralFiles)
{
    WindowFixture window;
    const std::vector<FilePath> files = {
        window.validPicture("First.png"),
        window.validPicture("Second.png"),
        window.validPicture("Third.png"),
    };
    FieldLog log(*window.state);

    EXPECT_TRUE(window.actions.handleDrop(files));
    // Nothing is written before the GUI thread gets back to its events.
    EXPECT_TRUE(log.writes().empty());

    // The first file in the list wins, whatever the others are, so both the selection and the
    // filled-in name come from First.png.
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.state->selectedURL().has_value(); }));
    EXPECT_EQ(window.state->selectedURL(), std::optional(window.folder / "First.png"));
    EXPECT_EQ(window.state->outputName(), QStringLiteral("First"));
}

// Every kind of path a drop may name, after an earlier accepted picture.
TEST(HandleDrop, TakesInThePathTheDropNames)
{
    enum class Expect { accepted, refused };
    // The path is a function because each case gets its own window and temporary folder, so no
    // full path exists when the table is built. The answer text only labels a failure.
    struct Case {
        const char* answer;
        std::function<FilePath(const WindowFixture&)> path;
        Expect expect;
    };
    // A list holding one empty path differs from an empty list: the drop is taken, and the refusal
    // comes later through the state like that of any unusable file.
    const std::vector<Case> cases = {
        {"a picture's path", [](const WindowFixture& w) { return w.folder / "Nuevo Logo.png"; }, Expect::accepted},
        {"a non-ASCII path", [](const WindowFixture& w) { return w.folder / "Cami\u00f3n.png"; }, Expect::accepted},
        {"a folder's path", [](const WindowFixture& w) { return w.folder.path(); }, Expect::refused},
        {"an empty path", [](const WindowFixture&) { return FilePath(); }, Expect::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WindowFixture window;
        window.validPicture("Nuevo Logo.png");
        window.validPicture("Cami\u00f3n.png");
        const FilePath earlier = window.validPicture("Earlier.png");
        // The earlier picture gives an accepted drop something to replace and a refused one
        // something to clear. Loading it also leaves no error, which the wait in the refused
        // branch depends on.
        window.actions.loadImage(earlier);
        FieldLog log(*window.state);
        ASSERT_TRUE(window.actions.handleDrop({c.path(window)}));

        switch (c.expect) {
        case Expect::accepted:
            // A refusal would end this wait too, since an empty selection also differs from the
            // earlier path; the status check that follows tells the two apart.
            ASSERT_TRUE(testing::processEventsUntil([&] { return window.state->selectedURL() != earlier; }));
            EXPECT_EQ(window.state->statusMessage(), acceptedStatus);
            break;
        case Expect::refused:
            ASSERT_TRUE(testing::processEventsUntil([&] { return window.state->errorMessage().has_value(); }));
            EXPECT_FALSE(window.state->selectedURL());
            EXPECT_EQ(window.state->statusMessage(), refusedStatus);
            EXPECT_EQ(window.state->errorMessage(),
                      std::optional(engineText(engine::IconGeneratorError::invalidImage())));
            break;
        }
    }
}

}  // namespace
}  // namespace glyphmill::window::actions
