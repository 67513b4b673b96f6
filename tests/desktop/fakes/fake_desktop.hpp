#pragma once

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop_services.hpp"

// Stand-ins for the desktop services, for tests of the window's actions and views.
namespace glyphmill::testing {

using desktop::FilePath;

// Answers each call with the next queued answer; cancelled (nothing) once they run out.
class FakePictureDialog final {
public:
    std::deque<std::optional<FilePath>> answers;
    std::vector<FilePath> startFolders;
    int calls = 0;
    void chooseSourcePicture(const FilePath& startFolder, desktop::DialogAnswer answer);
};

class FakeDestinationDialog final {
public:
    std::deque<std::optional<FilePath>> answers;
    std::vector<FilePath> startFolders;
    int calls = 0;
    void chooseDestinationFolder(const FilePath& startFolder, desktop::DialogAnswer answer);
};

class RecordingSoundPlayer final : public desktop::SoundPlayer {
public:
    std::vector<std::string> played;
    void play(const std::string& name) override { played.push_back(name); }
};

class RecordingRevealer final : public desktop::FileRevealer {
public:
    std::vector<FilePath> revealed;
    bool unreachable = false;
    void reveal(const FilePath& file, Unreachable report) override
    {
        revealed.push_back(file);
        if (unreachable)
            report();
    }
};

// Every fake at once, and the bundle the actions take.
struct FakeDesktop {
    std::shared_ptr<FakePictureDialog> pictureDialog = std::make_shared<FakePictureDialog>();
    std::shared_ptr<FakeDestinationDialog> destinationDialog = std::make_shared<FakeDestinationDialog>();
    std::shared_ptr<RecordingSoundPlayer> sound = std::make_shared<RecordingSoundPlayer>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();

    // Over stand-in Pictures and home folders that need not exist; share it between two
    // desktops to stand for two windows of one session.
    std::shared_ptr<desktop::DialogFolders> folders =
        std::make_shared<desktop::DialogFolders>("/fake-home/Pictures", "/fake-home");

    desktop::DesktopServices services() const
    {
        return {[dialog = pictureDialog](const FilePath& start, desktop::DialogAnswer answer) {
                    dialog->chooseSourcePicture(start, std::move(answer));
                },
                [dialog = destinationDialog](const FilePath& start, desktop::DialogAnswer answer) {
                    dialog->chooseDestinationFolder(start, std::move(answer));
                },
                sound, revealer, folders};
    }
};

// Processes GUI-thread events until the condition holds; false if it still does not after a
// generous grace period (a guard against a hanging test, not a measure of speed).
bool processEventsUntil(const std::function<bool()>& condition);

// Processes the events already posted, and those they post in turn, once.
void drainPostedEvents();

}  // namespace glyphmill::testing
