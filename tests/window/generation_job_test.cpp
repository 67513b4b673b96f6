/*
 * Checks how generation moves a window's state from the request, through a background job, to its
 * outcome, and how a finished icon is revealed. The generate function is a gate, so a test can
 * hold a job, change the state or take in another picture, and then release it. Outcomes reach the
 * state through the event loop, which means nothing is published until a test processes events.
 * The field logs pin the exact writes and their order, so adding, dropping or moving a write in
 * the actions breaks these tests.
 */
#include <QMimeData>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/icon_generator_error.hpp"
#include "platform/desktop/path_text.hpp"
#include "tests/window/action_test_support.hpp"
#include "window/state/derived.hpp"

namespace glyphmill::window::actions {

using desktop::FilePath;
using state::PreviewPicture;
using state::WindowState;
namespace derived = state::derived;
namespace {

using test::FieldLog;
using test::WindowFixture;

const QString generatingStatus = QString::fromUtf8("Generando tama\u00f1os e icono ICNS\u2026");
const QString failedStatus = QStringLiteral("No se pudo generar el icono.");

QString successStatus(const std::string& fileName)
{
    return QString::fromUtf8("Icono creado correctamente:\n") + QString::fromStdString(fileName);
}

// Keeps processing events until the job's outcome has been published; blocking the thread instead
// would keep the outcome from arriving. Call it after generateIcon, because with no job running it
// succeeds at once.
bool waitForOutcome(WindowFixture& window)
{
    return testing::processEventsUntil([&] { return !window.state->isGenerating(); });
}

// The missing picture must be noticed before the dialog is asked, and the refusal is silent:
// neither the status nor the error is written.
TEST(GenerateIcon, WithoutAPictureOpensNoDialog)
{
    WindowFixture window;
    FieldLog log(*window.state);
    window.actions.generateIcon();
    EXPECT_EQ(window.desktop.destinationDialog->calls, 0);
    EXPECT_TRUE(log.writes().empty());
}

// No answer is queued, which the fake dialog reports as a cancel. The earlier icon may therefore
// be cleared only once a destination is known, not when the button is pressed.
TEST(GenerateIcon, CancellingTheDestinationKeepsTheEarlierIcon)
{
    WindowFixture window;
    window.arrangeEarlierSuccess(window.validPicture("Logo.png"));
    FieldLog log(*window.state);

    window.actions.generateIcon();

    EXPECT_EQ(window.desktop.destinationDialog->calls, 1);
    EXPECT_TRUE(log.writes().empty());
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(window.folder / "Earlier.icns"));
    EXPECT_FALSE(window.generator.started());
}

TEST(GenerateIcon, StartsTheJobThenPublishesTheSuccess)
{
    WindowFixture window;
    const FilePath logo = window.validPicture("Logo.png");
    window.arrangeEarlierSuccess(logo);
    window.state->setOutputName("  Mi icono ");
    window.state->setKeepIconset(false);
    const FilePath destination = window.folder / "out";
    window.desktop.destinationDialog->answers = {destination};
    // The gate closes before the start, so the job cannot have produced anything while the checks
    // on the running state are made.
    window.generator.hold();
    FieldLog log(*window.state);

    window.actions.generateIcon();

    // The start clears the earlier icon, so a running job never shows a result that belongs to the
    // one before it.
    EXPECT_EQ(log.writes(), (std::vector<std::string>{"isGenerating", "generatedICNSURL", "statusMessage"}));
    EXPECT_TRUE(window.state->isGenerating());
    EXPECT_FALSE(window.state->generatedICNSURL());
    EXPECT_EQ(window.state->statusMessage(), generatingStatus);
    EXPECT_TRUE(derived::generateDisabled(*window.state));
    // Emptied so that the next list holds the outcome's writes alone; both phases write the same
    // three fields in the same order.
    log.clear();

    window.generator.release();
    ASSERT_TRUE(waitForOutcome(window));

    EXPECT_EQ(log.writes(), (std::vector<std::string>{"isGenerating", "generatedICNSURL", "statusMessage"}));
    // The name is used exactly as typed, with no trimming: "  Mi icono " plus ".icns" gives "  Mi
    // icono .icns", spaces included, in both the path and the status.
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(destination / "  Mi icono .icns"));
    EXPECT_EQ(window.state->statusMessage(), successStatus("  Mi icono .icns"));
    // The error set up beforehand survives, as neither the start nor a success writes
    // errorMessage. Clearing it is left to whoever dismisses the alert.
    EXPECT_EQ(window.state->errorMessage(), std::optional<QString>("earlier error"));
    EXPECT_EQ(window.desktop.sound->played, std::vector<std::string>{"Glass"});
    EXPECT_FALSE(derived::generateDisabled(*window.state));

    const auto calls = window.generator.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, logo);
    EXPECT_EQ(calls[0].outputDirectory, destination);
    EXPECT_EQ(calls[0].outputName, "  Mi icono ");
    EXPECT_FALSE(calls[0].keepIconset);
    // The generate function must run off the GUI thread, otherwise the window would freeze for as
    // long as the job lasts.
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

// Keeping the iconset changes only what the engine is told. The published path and the status
// still name the .icns file alone.
TEST(GenerateIcon, TheKeptIconsetIsNeitherNamedNorRevealed)
{
    WindowFixture window;
    window.actions.loadImage(window.validPicture("Logo.png"));
    window.state->setKeepIconset(true);
    window.desktop.destinationDialog->answers = {window.folder.path()};

    window.actions.generateIcon();
    ASSERT_TRUE(waitForOutcome(window));

    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(window.folder / "Logo.icns"));
    EXPECT_EQ(window.state->statusMessage(), successStatus("Logo.icns"));
    EXPECT_TRUE(window.generator.calls().at(0).keepIconset);
}

TEST(GenerateIcon, FailuresShowTheErrorsTextAndNoSound)
{
    // The three kinds cover the engine's own error, a standard library exception and a thrown int.
    // The last does not derive from std::exception, so a handler for that type alone would let it
    // escape the job.
    const std::vector<std::pair<const char*, std::exception_ptr>> errors = {
        {"engine error", std::make_exception_ptr(engine::IconGeneratorError::commandFailed("/usr/bin/sips", "boom"))},
        {"file-system error", std::make_exception_ptr(std::filesystem::filesystem_error(
                                  "copy", "/out/Logo.iconset", std::make_error_code(std::errc::permission_denied)))},
        {"something else", std::make_exception_ptr(42)},
    };
    for (const auto& [kind, error] : errors) {
        SCOPED_TRACE(kind);
        WindowFixture window;
        window.arrangeEarlierSuccess(window.validPicture("Logo.png"));
        // The arranged window has an error waiting; it is removed so that the one found at the end
        // can only come from this failure.
        window.state->setErrorMessage(std::nullopt);
        window.desktop.destinationDialog->answers = {window.folder.path()};
        window.generator.failWith(error);

        window.actions.generateIcon();
        // Logging begins after the start, so the start's writes stay out of the list. The outcome
        // cannot be missed, because it is delivered only while events are processed below. The
        // icon field is absent from the list since the start had already cleared it.
        FieldLog log(*window.state);
        ASSERT_TRUE(waitForOutcome(window));

        EXPECT_EQ(log.writes(), (std::vector<std::string>{"isGenerating", "statusMessage", "errorMessage"}));
        EXPECT_EQ(window.state->statusMessage(), failedStatus);
        EXPECT_EQ(window.state->errorMessage(),
                  std::optional(QString::fromStdString(engine::localizedDescription(error))));
        EXPECT_FALSE(window.state->generatedICNSURL());
        EXPECT_TRUE(window.desktop.sound->played.empty());
    }
}

// The name and the option are changed after the start but before the gate opens, and the generator
// reads its arguments only once released. Arguments that referred back to the state would show
// "Cambiado" and false here, so the job has to own copies taken at the start.
TEST(GenerateIcon, TheJobKeepsTheNameAndOptionItStartedWith)
{
    WindowFixture window;
    window.actions.loadImage(window.validPicture("Logo.png"));
    window.desktop.destinationDialog->answers = {window.folder.path()};
    window.generator.hold();

    window.actions.generateIcon();
    window.state->setOutputName("Cambiado");
    window.state->setKeepIconset(false);
    window.generator.release();
    ASSERT_TRUE(waitForOutcome(window));

    const auto calls = window.generator.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].outputName, "Logo");
    EXPECT_TRUE(calls[0].keepIconset);
    EXPECT_EQ(window.state->statusMessage(), successStatus("Logo.icns"));
}

// Intake stays open while a job runs. The new picture replaces the selection and the preview, and
// the outcome may then write only the icon, the status and the running flag, so Logo.icns is
// reported beside Nuevo.png.
TEST(GenerateIcon, APictureTakenInDuringTheJobStaysWhileTheOutcomeNamesTheEarlierOne)
{
    WindowFixture window;
    window.actions.loadImage(window.validPicture("Logo.png"));
    window.desktop.destinationDialog->answers = {window.folder.path()};
    window.generator.hold();
    window.actions.generateIcon();

    const FilePath newer = window.validPicture("Nuevo.png");
    window.actions.loadImage(newer);
    // A picture is selected again, but the running job alone is enough to keep a second one from
    // starting.
    EXPECT_TRUE(derived::generateDisabled(*window.state));
    const PreviewPicture newerPreview = window.state->previewImage();
    window.generator.release();
    ASSERT_TRUE(waitForOutcome(window));

    EXPECT_EQ(window.state->selectedURL(), std::optional(newer));
    EXPECT_EQ(window.state->previewImage(), newerPreview);
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(window.folder / "Logo.icns"));
    EXPECT_EQ(window.state->statusMessage(), successStatus("Logo.icns"));
    EXPECT_FALSE(derived::generateDisabled(*window.state));
}

// If the job occupied the shared pool's only thread, work queued there for the drop could not run
// until the job ended. Holding the gate turns that dependence into a timeout of the first wait.
TEST(GenerateIcon, AFileDroppedDuringTheJobIsTakenInBeforeTheJobEndsEvenWithOneSharedThread)
{
    // A machine with one processor gives the shared pool a single thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Declared before the window, so it runs after the window is gone. It lets the pool finish its
    // work before giving back the thread count, which other tests in the process share.
    const auto restore = qScopeGuard([&] {
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    WindowFixture window;
    window.actions.loadImage(window.validPicture("Logo.png"));
    window.desktop.destinationDialog->answers = {window.folder.path()};
    window.generator.hold();
    window.actions.generateIcon();
    // Waits until the job is really running; a drop made earlier might be handled first and prove
    // nothing.
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.generator.started(); }));

    const FilePath newer = window.validPicture("Nuevo.png");
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(desktop::qStringFromPath(newer))});
    ASSERT_TRUE(window.actions.handleDrop(desktop::droppedFiles(drop)));
    // Both results are stored and checked only after the release. A failed assertion at this point
    // would leave the test with the job still held at the gate.
    const bool takenIn = testing::processEventsUntil([&] { return window.state->selectedURL() == newer; });
    const bool stillRunning = window.state->isGenerating();
    EXPECT_EQ(pool->maxThreadCount(), 1) << "a job leaves the shared pool as it is";
    window.generator.release();
    ASSERT_TRUE(waitForOutcome(window));

    EXPECT_TRUE(takenIn);
    EXPECT_TRUE(stillRunning) << "the drop waited for the job";
}

// A refusal clears the selection, and the end of the job does not bring the earlier picture back.
// Generate thus stays disabled for want of a picture, while the finished icon is still published
// and the refusal's text is kept.
TEST(GenerateIcon, APictureRefusedDuringTheJobLeavesGenerateDisabledAfterIt)
{
    WindowFixture window;
    window.actions.loadImage(window.validPicture("Logo.png"));
    window.desktop.destinationDialog->answers = {window.folder.path()};
    window.generator.hold();
    window.actions.generateIcon();

    window.actions.loadImage(testing::writePng(window.folder / "small.png", 16, 16));
    const std::optional<QString> refusal = window.state->errorMessage();
    ASSERT_TRUE(refusal);
    window.generator.release();
    ASSERT_TRUE(waitForOutcome(window));

    EXPECT_FALSE(window.state->selectedURL());
    EXPECT_TRUE(derived::generateDisabled(*window.state));
    EXPECT_EQ(window.state->errorMessage(), refusal);
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(window.folder / "Logo.icns"));
}

TEST(GenerateIcon, AJobOutlivingItsWindowPublishesIntoTheStateItHolds)
{
    // The generator lives outside the window's scope, so the gate can still be opened once the
    // window has been destroyed.
    test::GatedGenerator generator;
    generator.hold();
    std::weak_ptr<WindowState> orphan;
    {
        WindowFixture window;
        // Rebuilt to use the outer generator in place of the fixture's own.
        window.actions = ContentActions(window.state, window.desktop.services(), generator.function());
        window.actions.loadImage(window.validPicture("Logo.png"));
        window.desktop.destinationDialog->answers = {window.folder.path()};
        window.actions.generateIcon();
        // A weak pointer watches the state without keeping it alive, so its expiry shows that the
        // last owner let go.
        orphan = window.state;
        ASSERT_TRUE(testing::processEventsUntil([&] { return generator.started(); }));
    }
    ASSERT_FALSE(orphan.expired());  // the job still holds it
    generator.release();
    // Events must be processed here, because the job gives up the state only after its outcome has
    // been delivered. A state that never expires would point to a leak or an ownership cycle.
    EXPECT_TRUE(testing::processEventsUntil([&] { return orphan.expired(); }));
}

// The file is never created, and the second request is passed on like the first: the action
// neither checks that the file exists nor drops repeats.
TEST(RevealInFinder, RevealsTheGivenFileEachTimeAndChangesNothing)
{
    WindowFixture window;
    FieldLog log(*window.state);
    const FilePath icon = window.folder / "Logo.icns";
    window.actions.revealInFinder(icon);
    window.actions.revealInFinder(icon);
    EXPECT_EQ(window.desktop.revealer->revealed, (std::vector<FilePath>{icon, icon}));
    EXPECT_TRUE(log.writes().empty());
}

// An unreachable file manager is reported in the status alone. No alert is raised, and the path is
// spelled out so the user can find the icon by hand.
TEST(RevealInFinder, WhenNothingCouldShowTheFileTheStatusSaysWhereItIs)
{
    WindowFixture window;
    window.arrangeEarlierSuccess(window.validPicture("Logo.png"));
    window.desktop.revealer->unreachable = true;
    FieldLog log(*window.state);
    const FilePath icon = window.folder / "Logo.icns";

    window.actions.revealInFinder(icon);

    EXPECT_EQ(log.writes(), std::vector<std::string>{"statusMessage"});
    EXPECT_EQ(window.state->statusMessage(),
              QString::fromUtf8("No se pudo abrir el gestor de archivos. El icono est\u00e1 en:\n") +
                  desktop::qStringFromPath(icon));
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(window.folder / "Earlier.icns")) << "pressable again";
}

// The destination dialog opens where the last icon went, in any window of the session, and
// before any, beside the picture.
TEST(GenerateIcon, TheDestinationDialogStartsAtTheLastDestinationElseBesideThePicture)
{
    WindowFixture first;
    WindowFixture second;
    // Sharing the folders stands in for two windows of one session. The second window's actions
    // are rebuilt afterwards so that they receive services made from the shared folders.
    second.desktop.folders = first.desktop.folders;
    second.actions = ContentActions(second.state, second.desktop.services(), second.generator.function());
    const FilePath drawings = first.folder / "Dibujos";
    const FilePath icons = first.folder / "Iconos";
    std::filesystem::create_directories(drawings);
    std::filesystem::create_directories(icons);

    first.actions.loadImage(testing::writePng(drawings / "Logo.png", 1024, 1024));
    first.desktop.destinationDialog->answers = {std::nullopt, icons};
    first.actions.generateIcon();  // cancelled: nothing remembered
    first.actions.generateIcon();
    ASSERT_TRUE(waitForOutcome(first));
    // Both requests start beside the picture: the first was cancelled, and the second is asked
    // before its own answer, the Iconos folder, can be remembered.
    EXPECT_EQ(first.desktop.destinationDialog->startFolders, (std::vector<FilePath>{drawings, drawings}));

    second.actions.loadImage(second.validPicture("Otro.png"));
    // Nothing is queued for this dialog, so it is cancelled and no job starts; only the folder it
    // opened in matters.
    second.actions.generateIcon();
    EXPECT_EQ(second.desktop.destinationDialog->startFolders, std::vector<FilePath>{icons});
}

}  // namespace
}  // namespace glyphmill::window::actions
