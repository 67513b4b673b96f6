/*
 * Carries out the window's actions: taking in a picture, making an icon of it, and making that
 * icon again with sides drawn by hand. Dialog answers and drops lead to loadImage or startJob,
 * which write their effects to the shared WindowState. Slow generation goes through
 * runInBackground, and its outcome returns through postToGuiThread, so state and the Shared record
 * are touched on the GUI thread only. startJob records its request as the last run, and remake
 * repeats that request with changed drawings. The isGenerating flag keeps remake from starting
 * while another run is going.
 */
#include "window/actions/content_actions.hpp"

#include <exception>
#include <optional>
#include <variant>

#include "engine/icon_generator_error.hpp"
#include "engine/sanitized_filename.hpp"
#include "platform/desktop/path_text.hpp"
#include "window/actions/gui_thread.hpp"
#include "window/texts.hpp"

namespace glyphmill::window::actions {

using desktop::FilePath;
using engine::IconGenerator;
using state::PreviewPicture;
using state::WindowState;

namespace {

const std::string successSound = "Glass";

// The file's name with its last extension removed, the rule validation uses for the extension:
// a picture named only ".png" leaves no name, so the default one is used.
QString nameWithoutExtension(const FilePath& file)
{
    return desktop::qStringFromPath(FilePath(engine::defaultOutputName(file)));
}

// Turns a caught exception into text on the thread that caught it, so a job hands back plain text
// and no exception leaves its worker.
QString describe(std::exception_ptr error)
{
    return QString::fromStdString(engine::localizedDescription(std::move(error)));
}

// What one job hands back: the produced file, or the failure's text.
using JobOutcome = std::variant<engine::IconGenerator::Result, QString>;

// Ends a job begun by startJob. A failure leaves the icon's URL alone because startJob has already
// cleared it. For a result at /out/Cat.icns the status is the success prefix followed by Cat.icns.
void publishOutcome(WindowState& state, desktop::SoundPlayer& sound, const JobOutcome& outcome)
{
    if (const auto* result = std::get_if<engine::IconGenerator::Result>(&outcome)) {
        state.setIsGenerating(false);
        state.setGeneratedICNSURL(result->icnsURL);
        state.setStatusMessage(texts::succeededStatusPrefix + desktop::qStringFromPath(result->icnsURL.filename()));
        sound.play(successSound);
        return;
    }
    state.setIsGenerating(false);
    state.setStatusMessage(texts::failedStatus);
    state.setErrorMessage(std::get<QString>(outcome));
}

}  // namespace

ContentActions::GenerateFunction ContentActions::engineGenerate()
{
    return [](const FilePath& from, const FilePath& outputDirectory, const std::string& outputName, bool keepIconset,
              const engine::DrawnPictures& drawn) {
        return engine::IconGenerator::generate(from, outputDirectory, outputName, keepIconset,
                                               engine::OutputFormats{}, engine::Toolset::platformDefault(), drawn);
    };
}

ContentActions::ContentActions(std::shared_ptr<WindowState> state, desktop::DesktopServices services,
                               GenerateFunction generate)
    : state_(std::move(state)), services_(std::move(services)), generate_(std::move(generate))
{
}

void ContentActions::selectImage()
{
    // The answer holds its own copy of the actions, so the state and services stay alive for as
    // long as the dialog may still answer.
    services_.pictureDialog(services_.folders->pictureStart(),
                            [actions = *this](std::optional<FilePath> chosen) mutable {
                                if (!chosen)
                                    return;
                                // Where the user looked, even if the file turns out unusable:
                                // the next search starts there.
                                actions.services_.folders->pictureTaken(*chosen);
                                actions.loadImage(*chosen);
                            });
}

bool ContentActions::handleDrop(const std::vector<FilePath>& files)
{
    if (files.empty())
        return false;
    // Only the first file counts: dropping a.png and b.png loads a.png. The path is copied because
    // the call runs after this method has returned, when the caller's list may be gone.
    postToGuiThread([actions = *this, path = files.front()]() mutable { actions.loadImage(path); });
    return true;
}

void ContentActions::loadImage(const FilePath& from)
{
    PreviewPicture picture;
    std::exception_ptr refusal;
    try {
        // Validation comes before any write to the state, so a refusal and an acceptance each
        // start from the state as it was.
        picture = engine::IconGenerator::validateImage(from);
    } catch (...) {
        refusal = std::current_exception();
    }

    if (refusal) {
        // With no selection generateIcon returns at once. It also means that the next accepted
        // picture, even the same file as before, counts as new and clears the drawings.
        state_->setSelectedURL(std::nullopt);
        state_->setPreviewImage(nullptr);
        state_->setGeneratedICNSURL(std::nullopt);
        state_->setStatusMessage(texts::refusedStatus);
        state_->setErrorMessage(describe(refusal));
        return;
    }

    services_.folders->pictureTaken(from);
    // Drawings belong to the picture they were drawn for.
    if (state_->selectedURL() != from)
        shared_->drawn.clear();
    // Must follow the comparison above, which needs the previous selection.
    state_->setSelectedURL(from);
    state_->setPreviewImage(std::move(picture));
    state_->setGeneratedICNSURL(std::nullopt);
    const QString& name = state_->outputName();
    // A name the user typed is kept. With the initial name, loading cat.png sets cat; loading
    // dog.png afterwards leaves cat in place.
    if (name == texts::initialOutputName || name.isEmpty())
        state_->setOutputName(nameWithoutExtension(from));
    state_->setStatusMessage(texts::acceptedStatus);
}

void ContentActions::generateIcon()
{
    // Copied now, so the job uses the picture selected when the button was pressed, even if
    // another is loaded while the dialog is open.
    const std::optional<FilePath> source = state_->selectedURL();
    if (!source)
        return;
    services_.destinationDialog(services_.folders->destinationStart(source),
                                [actions = *this, source = *source](std::optional<FilePath> destination) {
                                    if (!destination)
                                        return;
                                    actions.services_.folders->destinationChosen(*destination);
                                    actions.startJob(source, *destination);
                                });
}

void ContentActions::startJob(const FilePath& source, const FilePath& destination) const
{
    state_->setIsGenerating(true);
    state_->setGeneratedICNSURL(std::nullopt);
    state_->setStatusMessage(texts::generatingStatus);
    const std::string name = state_->outputName().toStdString();
    const bool keepIconset = state_->keepIconset();
    // Recorded when the job starts, not when it succeeds; remake later reads the source, folder,
    // name and iconset choice from here rather than from the window's current fields.
    shared_->lastRun = LastRun{source, destination, name, keepIconset};

    // The worker gets copies of all its inputs, so later edits in the window don't reach a running
    // job. It only carries the state pointer along and never reads or writes through it.
    runInBackground([generate = generate_, source, destination, name, keepIconset, drawn = shared_->drawn,
                     state = state_, sound = services_.sound]() mutable {
        // Starts out holding an empty Result, but both paths below replace it before it is posted.
        JobOutcome outcome;
        try {
            outcome = generate(source, destination, name, keepIconset, drawn);
        } catch (...) {
            outcome = describe(std::current_exception());
        }
        // Moving the state and sound hands the worker's references to the posted call, which
        // releases them on the GUI thread.
        postToGuiThread([state = std::move(state), sound = std::move(sound), outcome = std::move(outcome)] {
            publishOutcome(*state, *sound, outcome);
        });
    });
}

void ContentActions::useDrawing(std::uint32_t pixels, const FilePath& drawing, DrawingDone done)
{
    // Read and judged here, at once: a drawing of the wrong size is told before anything runs.
    try {
        // Only the throw matters here; the picture read is dropped, and the run is given the
        // drawing's path.
        engine::readDrawnPicture(pixels, drawing);
    } catch (...) {
        done(describe(std::current_exception()));
        return;
    }
    // Works on a copy, since the shared set may change only after a successful run. With 16
    // already drawn, adding 32 asks for both; adding 16 again replaces its path.
    engine::DrawnPictures drawn = shared_->drawn;
    drawn[pixels] = drawing;
    remake(std::move(drawn), std::move(done));
}

void ContentActions::pickDrawing(std::uint32_t pixels, std::function<void()> started, DrawingDone done)
{
    services_.pictureDialog(services_.folders->pictureStart(),
                            [actions = *this, pixels, started = std::move(started),
                             done = std::move(done)](std::optional<FilePath> chosen) mutable {
                                if (!chosen)
                                    return;
                                // Comes before useDrawing, which may call done before it returns;
                                // the other way round, a working notice would cover the refusal.
                                started();
                                actions.services_.folders->pictureTaken(*chosen);
                                actions.useDrawing(pixels, *chosen, std::move(done));
                            });
}

void ContentActions::removeDrawing(std::uint32_t pixels, DrawingDone done)
{
    engine::DrawnPictures drawn = shared_->drawn;
    // Removing a side that was never drawn counts as success and starts no run.
    if (drawn.erase(pixels) == 0) {
        done(std::nullopt);
        return;
    }
    remake(std::move(drawn), std::move(done));
}

void ContentActions::remake(engine::DrawnPictures drawn, DrawingDone done) const
{
    // Refusals answer through done before this method returns, so callers must be ready for it at
    // once.
    if (!shared_->lastRun || state_->isGenerating()) {
        done(texts::drawingNeedsIconText);
        return;
    }
    // Copied here because the shared record may not be read from the worker.
    const LastRun run = *shared_->lastRun;
    state_->setIsGenerating(true);
    runInBackground([generate = generate_, run, drawn = std::move(drawn), shared = shared_, state = state_,
                     done = std::move(done)]() mutable {
        std::optional<QString> problem;
        std::optional<engine::IconGenerator::Result> result;
        try {
            result = generate(run.source, run.destination, run.name, run.keepIconset, drawn);
        } catch (...) {
            problem = describe(std::current_exception());
        }
        postToGuiThread([shared = std::move(shared), state = std::move(state), drawn = std::move(drawn),
                         result = std::move(result), problem = std::move(problem), done = std::move(done)] {
            state->setIsGenerating(false);
            // A failed run replaced nothing, so the icon still has the drawings it had.
            if (result) {
                shared->drawn = drawn;
                // Unlike startJob, remake leaves the previous URL in place while it runs, so a
                // failure keeps the icon on offer.
                state->setGeneratedICNSURL(result->icnsURL);
            }
            // Called last, because the sizes sheet's handler reads drawnSides() from within it and
            // must see the new set.
            done(problem);
        });
    });
}

void ContentActions::revealInFinder(const FilePath& url)
{
    // A press that reaches nothing visible would look ignored; the status says where the file is.
    services_.revealer->reveal(url, [state = state_, url] {
        state->setStatusMessage(texts::revealUnreachableStatusPrefix + desktop::qStringFromPath(url));
    });
}

}  // namespace glyphmill::window::actions
