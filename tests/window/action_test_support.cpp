/*
 * Lets tests watch what happens to a window state and control when an icon is made. The log
 * listens to the state's change signals and keeps the field names in the order they fire. The
 * generator hands out a function that shares one mutex-guarded block with it, so a test can hold a
 * call on another thread, see that it has started, and then release it or make it fail. The
 * fixture's helpers supply a picture and the traces of an earlier success.
 */
#include "tests/window/action_test_support.hpp"

namespace glyphmill::window::actions::test {

FieldLog::FieldLog(WindowState& state)
{
    const std::vector<std::pair<const char*, void (WindowState::*)()>> fieldSignals = {
        {"selectedURL", &WindowState::selectedURLChanged},
        {"previewImage", &WindowState::previewImageChanged},
        {"outputName", &WindowState::outputNameChanged},
        {"keepIconset", &WindowState::keepIconsetChanged},
        {"isDropTargeted", &WindowState::isDropTargetedChanged},
        {"isGenerating", &WindowState::isGeneratingChanged},
        {"statusMessage", &WindowState::statusMessageChanged},
        {"errorMessage", &WindowState::errorMessageChanged},
        {"generatedICNSURL", &WindowState::generatedICNSURLChanged},
    };
    // The name is copied into each lambda because the loop's binding ends with its turn.
    for (const auto& [name, signal] : fieldSignals)
        connections_.push_back(QObject::connect(&state, signal, &state,
                                                [this, field = std::string(name)] { writes_.push_back(field); }));
}

// The lambdas hold `this`, so a state that outlives the log would otherwise write into a destroyed
// list.
FieldLog::~FieldLog()
{
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
}

GatedGenerator::GatedGenerator() : shared_(std::make_shared<Shared>()) {}

void GatedGenerator::hold()
{
    const std::lock_guard lock(shared_->mutex);
    shared_->held = true;
}

void GatedGenerator::release()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->held = false;
    }
    shared_->releasedChanged.notify_all();
}

// The error stays for later calls too. It is read after the wait, so it also reaches a call that
// is being held.
void GatedGenerator::failWith(std::exception_ptr error)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->error = std::move(error);
}

ContentActions::GenerateFunction GatedGenerator::function() const
{
    // The shared block is captured by value, so the function may outlive the generator.
    return [shared = shared_](const FilePath& from, const FilePath& outputDirectory, const std::string& outputName,
                              bool keepIconset, const engine::DrawnPictures&) {
        std::unique_lock lock(shared->mutex);
        // Set before the wait, so a held call shows as started while calls() does not list it yet.
        // The wait gives up the lock, which lets release() in.
        shared->started = true;
        shared->releasedChanged.wait(lock, [&] { return !shared->held; });
        shared->calls.push_back({from, outputDirectory, outputName, keepIconset, std::this_thread::get_id()});
        if (shared->error)
            std::rethrow_exception(shared->error);
        // No file is written, only paths are returned: "Logo" gives Logo.icns, an empty name
        // AppIcon.icns.
        const std::string base = outputName.empty() ? "AppIcon" : outputName;
        return engine::IconGenerator::Result{outputDirectory / (base + ".icns"),
                                             keepIconset ? std::optional(outputDirectory / (base + ".iconset"))
                                                         : std::nullopt};
    };
}

std::vector<GatedGenerator::Call> GatedGenerator::calls() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->calls;
}

bool GatedGenerator::started() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

FilePath WindowFixture::validPicture(const std::string& name) const
{
    return testing::writePng(folder / name, 1024, 1024);
}

void WindowFixture::arrangeEarlierSuccess(const FilePath& picture)
{
    // Loading comes first, so that nothing it writes to the state can replace the earlier values
    // set below.
    actions.loadImage(picture);
    state->setGeneratedICNSURL(folder / "Earlier.icns");
    state->setStatusMessage("earlier status");
    state->setErrorMessage("earlier error");
}

}  // namespace glyphmill::window::actions::test
