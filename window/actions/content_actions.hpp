#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/icon_generator.hpp"
#include "platform/desktop/desktop_services.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::window::actions {

// The user actions of one window. Each runs on the GUI thread and has its effects only as
// writes to the shared window state; none lets an error escape. A value: copies share the
// state and the services, so work in flight keeps what it needs alive.
class ContentActions {
public:
    // Runs on a worker thread; may block and throw.
    using GenerateFunction = std::function<engine::IconGenerator::Result(
        const desktop::FilePath& from, const desktop::FilePath& outputDirectory, const std::string& outputName,
        bool keepIconset)>;

    // engine::IconGenerator::generate with the platform's tools.
    static GenerateFunction engineGenerate();

    ContentActions(std::shared_ptr<state::WindowState> state, desktop::DesktopServices services,
                   GenerateFunction generate = engineGenerate());

    // Opens the picture dialog and returns; loadImage runs with the file once it is chosen.
    void selectImage();
    // Starts loading the first provider's file URL and returns at once; false for an empty drop.
    bool handleDrop(const std::vector<std::shared_ptr<desktop::ItemProvider>>& providers);
    // Validates and accepts or refuses the file.
    void loadImage(const desktop::FilePath& from);
    // Opens the destination dialog and returns; once a folder is chosen, one generation job
    // runs off the GUI thread.
    void generateIcon();
    // Shows the file selected in the file manager; only when nothing could show it, the status
    // says so and where the file is.
    void revealInFinder(const desktop::FilePath& url);

    const std::shared_ptr<state::WindowState>& state() const { return state_; }

private:
    void startJob(const desktop::FilePath& source, const desktop::FilePath& destination) const;

    std::shared_ptr<state::WindowState> state_;
    desktop::DesktopServices services_;
    GenerateFunction generate_;
};

}  // namespace glyphmill::window::actions
