/*
 * Carries out the window's user actions by turning dialog answers, drops and engine results into
 * writes to the shared state. A chosen or dropped file ends in loadImage, which accepts or refuses
 * it. generateIcon asks for a destination, and startJob then runs the engine on a worker thread.
 * Results return through postToGuiThread, so the worker itself never writes the state. Callbacks
 * hold copies of the actions or of the shared pointers they need, which keeps both alive until an
 * answer arrives.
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
    // For example, "logo.png" gives "logo".
    return desktop::qStringFromPath(FilePath(engine::defaultOutputName(file)));
}

// Turns any caught exception into text for the user. It is called on the GUI thread for a refused
// picture and on the worker for a failed job, so it must not touch the state.
QString describe(std::exception_ptr error)
{
    return QString::fromStdString(engine::localizedDescription(std::move(error)));
}

// What one job hands back: the produced file, or the failure's text.
using JobOutcome = std::variant<engine::IconGenerator::Result, QString>;

// Runs on the GUI thread as the last step of a job. Both branches clear isGenerating first, so the
// window stops being busy however the job ended.
void publishOutcome(WindowState& state, desktop::SoundPlayer& sound, const JobOutcome& outcome)
{
    if (const auto* result = std::get_if<engine::IconGenerator::Result>(&outcome)) {
        state.setIsGenerating(false);
        state.setGeneratedICNSURL(result->icnsURL);
        state.setStatusMessage(texts::succeededStatusPrefix + desktop::qStringFromPath(result->icnsURL.filename()));
        sound.play(successSound);
        return;
    }
    // The failure branch leaves generatedICNSURL alone: startJob already cleared it, so no earlier
    // icon is offered as this job's result.
    state.setIsGenerating(false);
    state.setStatusMessage(texts::failedStatus);
    state.setErrorMessage(std::get<QString>(outcome));
}

}  // namespace

ContentActions::GenerateFunction ContentActions::engineGenerate()
{
    return
        [](const FilePath& from, const FilePath& outputDirectory, const std::string& outputName, bool keepIconset) {
            return engine::IconGenerator::generate(from, outputDirectory, outputName, keepIconset);
        };
}

ContentActions::ContentActions(std::shared_ptr<WindowState> state, desktop::DesktopServices services,
                               GenerateFunction generate)
    : state_(std::move(state)), services_(std::move(services)), generate_(std::move(generate))
{
}

void ContentActions::selectImage()
{
    services_.pictureDialog->chooseSourcePicture(services_.folders->pictureStart(),
                                                 [actions = *this](std::optional<FilePath> chosen) mutable {
                                                     // A cancelled dialog leaves the state and the
                                                     // remembered folder as they were.
                                                     if (!chosen)
                                                         return;
                                                     // Where the user looked, even if the file turns out unusable:
                                                     // the next search starts there.
                                                     actions.services_.folders->pictureTaken(*chosen);
                                                     actions.loadImage(*chosen);
                                                 });
}

bool ContentActions::handleDrop(const std::vector<std::shared_ptr<desktop::ItemProvider>>& providers)
{
    // Only the first provider is used: dropping three files loads the first and ignores the other
    // two.
    if (providers.empty())
        return false;
    // May run on the provider's thread: it only reads its arguments and posts the effect, so
    // the file is taken in after handleDrop has returned.
    providers.front()->loadFilePath(
        [actions = *this](std::optional<FilePath> path, std::optional<QString> errorDescription) {
            // The error is looked at before the path, so an answer carrying both counts as a
            // failure. Only the message is written, and the picture selected before stays.
            if (errorDescription) {
                postToGuiThread([state = actions.state_, text = *errorDescription] { state->setErrorMessage(text); });
                return;
            }
            if (!path)
                return;
            postToGuiThread([actions, path = *path]() mutable { actions.loadImage(path); });
        });
    // True means that loading was started, not that the file will be accepted.
    return true;
}

void ContentActions::loadImage(const FilePath& from)
{
    // The verdict is collected before any state is written, so an exception from those later
    // writes is never mistaken for a refused picture.
    PreviewPicture picture;
    std::exception_ptr refusal;
    try {
        picture = engine::IconGenerator::validateImage(from);
    } catch (...) {
        refusal = std::current_exception();
    }

    // A refusal also drops the picture accepted earlier and the icon made from it, leaving nothing
    // to generate from.
    if (refusal) {
        state_->setSelectedURL(std::nullopt);
        state_->setPreviewImage(nullptr);
        state_->setGeneratedICNSURL(std::nullopt);
        state_->setStatusMessage(texts::refusedStatus);
        state_->setErrorMessage(describe(refusal));
        return;
    }

    // Needed for dropped files, whose folder nobody has recorded yet; for a file from the dialog
    // it repeats selectImage's call.
    services_.folders->pictureTaken(from);
    state_->setSelectedURL(from);
    state_->setPreviewImage(std::move(picture));
    state_->setGeneratedICNSURL(std::nullopt);
    const QString& name = state_->outputName();
    // Only the initial or an empty name is replaced, so a typed one survives. Dropping logo.png
    // turns "AppIcon" into "logo"; a second picture then keeps "logo".
    if (name == texts::initialOutputName || name.isEmpty())
        state_->setOutputName(nameWithoutExtension(from));
    state_->setStatusMessage(texts::acceptedStatus);
}

void ContentActions::generateIcon()
{
    // Copied before the dialog opens, so the job uses this picture even if another is selected
    // meanwhile. The name and keepIconset are read later, when the job starts.
    const std::optional<FilePath> source = state_->selectedURL();
    if (!source)
        return;
    services_.destinationDialog->chooseDestinationFolder(
        services_.folders->destinationStart(source),
        [actions = *this, source = *source](std::optional<FilePath> destination) {
            if (!destination)
                return;
            actions.services_.folders->destinationChosen(*destination);
            actions.startJob(source, *destination);
        });
}

// Const because generateIcon's callback calls it on its captured, read-only copy; the writes go
// through the shared pointer.
void ContentActions::startJob(const FilePath& source, const FilePath& destination) const
{
    state_->setIsGenerating(true);
    state_->setGeneratedICNSURL(std::nullopt);
    state_->setStatusMessage(texts::generatingStatus);
    // The settings are copied on the GUI thread, so later edits do not affect the running job and
    // the worker never reads the state.
    const std::string name = state_->outputName().toStdString();
    const bool keepIconset = state_->keepIconset();

    runInBackground([generate = generate_, source, destination, name, keepIconset, state = state_,
                     sound = services_.sound]() mutable {
        JobOutcome outcome;
        try {
            // An exception must not leave the worker's function, so each one becomes the outcome's
            // text.
            outcome = generate(source, destination, name, keepIconset);
        } catch (...) {
            outcome = describe(std::current_exception());
        }
        // Moving the pointers hands over the worker's own references, so they are released on the
        // GUI thread.
        postToGuiThread([state = std::move(state), sound = std::move(sound), outcome = std::move(outcome)] {
            publishOutcome(*state, *sound, outcome);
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
