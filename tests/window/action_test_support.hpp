#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "window/actions/content_actions.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::window::actions::test {

using desktop::FilePath;
using state::WindowState;

// The names of the fields written, in the order their change signals arrived.
class FieldLog {
public:
    explicit FieldLog(WindowState& state);
    ~FieldLog();
    FieldLog(const FieldLog&) = delete;
    FieldLog& operator=(const FieldLog&) = delete;

    const std::vector<std::string>& writes() const { return writes_; }
    void clear() { writes_.clear(); }

private:
    std::vector<std::string> writes_;
    std::vector<QMetaObject::Connection> connections_;
};

// A generate function whose calls wait for release() and then answer as told, recording what
// each call was given as it stood when the call read it.
class GatedGenerator {
public:
    struct Call {
        FilePath from;
        FilePath outputDirectory;
        std::string outputName;
        bool keepIconset = false;
        std::thread::id thread;
    };

    GatedGenerator();

    // Until release(), calls wait before reading their arguments.
    void hold();
    void release();
    // Calls throw this instead of producing <outputDirectory>/<name or AppIcon>.icns.
    void failWith(std::exception_ptr error);

    ContentActions::GenerateFunction function() const;
    std::vector<Call> calls() const;
    bool started() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable releasedChanged;
        bool held = false;
        bool started = false;
        std::exception_ptr error;
        std::vector<Call> calls;
    };
    std::shared_ptr<Shared> shared_;
};

// One window's state and actions over fake desktop services, and a folder for fixtures.
struct WindowFixture {
    testing::TempFolder folder;
    testing::FakeDesktop desktop;
    GatedGenerator generator;
    std::shared_ptr<WindowState> state = WindowState::create();
    ContentActions actions{state, desktop.services(), generator.function()};

    FilePath validPicture(const std::string& name) const;
    // Makes the window show an accepted picture and a produced icon, with an error waiting.
    void arrangeEarlierSuccess(const FilePath& picture);
};

}  // namespace glyphmill::window::actions::test
