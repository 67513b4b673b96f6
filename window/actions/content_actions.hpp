#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
        bool keepIconset, const engine::DrawnPictures& drawn)>;
    // Called on the GUI thread once a change of the drawn sides is done: nothing on success,
    // else the text that says why nothing changed.
    using DrawingDone = std::function<void(std::optional<QString> problem)>;

    // engine::IconGenerator::generate with the platform's tools.
    static GenerateFunction engineGenerate();

    ContentActions(std::shared_ptr<state::WindowState> state, desktop::DesktopServices services,
                   GenerateFunction generate = engineGenerate());

    // Opens the picture dialog and returns; loadImage runs with the file once it is chosen.
    void selectImage();
    // Takes in the first dropped file once the GUI thread is back at its events, so the drop
    // returns to its source at once; false for an empty drop.
    bool handleDrop(const std::vector<desktop::FilePath>& files);
    // Validates and accepts or refuses the file.
    void loadImage(const desktop::FilePath& from);
    // Opens the destination dialog and returns; once a folder is chosen, one generation job
    // runs off the GUI thread.
    void generateIcon();
    // Shows the file selected in the file manager; only when nothing could show it, the status
    // says so and where the file is.
    void revealInFinder(const desktop::FilePath& url);

    // The sides of the picture drawn by hand, which every icon made of it takes; a new picture
    // starts without any.
    engine::DrawnPictures drawnSides() const { return shared_->drawn; }
    // Checks `drawing` as a picture of `pixels` a side and, if it is one, makes the last icon
    // again with it in place of those entries, into the same files with the same safe
    // replacement; a refused drawing changes nothing. `done` follows on the GUI thread.
    void useDrawing(std::uint32_t pixels, const desktop::FilePath& drawing, DrawingDone done);
    // The same with the drawing picked in the picture dialog; nothing when it is cancelled, and
    // `started` once one is picked.
    void pickDrawing(std::uint32_t pixels, std::function<void()> started, DrawingDone done);
    // Makes the last icon again with the resized entries of `pixels` in place of the drawing.
    void removeDrawing(std::uint32_t pixels, DrawingDone done);

    const std::shared_ptr<state::WindowState>& state() const { return state_; }

private:
    void startJob(const desktop::FilePath& source, const desktop::FilePath& destination) const;
    void remake(engine::DrawnPictures drawn, DrawingDone done) const;

    // What the last generation was asked, to make its icon again with other drawn sides.
    struct LastRun {
        desktop::FilePath source;
        desktop::FilePath destination;
        std::string name;
        bool keepIconset = false;
    };
    // Shared by every copy of the actions, on the GUI thread only.
    struct Shared {
        engine::DrawnPictures drawn;
        std::optional<LastRun> lastRun;
    };

    std::shared_ptr<state::WindowState> state_;
    desktop::DesktopServices services_;
    GenerateFunction generate_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace glyphmill::window::actions
