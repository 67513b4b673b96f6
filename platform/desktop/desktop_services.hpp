#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/path_text.hpp"

class QMimeData;
class QWidget;

// What the window needs of the desktop, each behind a small interface so tests can fake it.
namespace glyphmill::desktop {

// Modal: returns the chosen PNG file, or nothing when the user cancelled.
class PictureDialog {
public:
    virtual ~PictureDialog() = default;
    virtual std::optional<FilePath> chooseSourcePicture() = 0;
};

// Modal: returns the chosen (possibly newly made) folder, or nothing when the user cancelled.
class DestinationDialog {
public:
    virtual ~DestinationDialog() = default;
    virtual std::optional<FilePath> chooseDestinationFolder() = 0;
};

// Plays a short system sound looked up by name; never blocks, never fails.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::string& name) = 0;
};

// Shows the file selected in the user's file manager; never blocks, reports nothing.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const FilePath& file) = 0;
};

// One item of a drop. Asked once for its file, it answers once, possibly on another thread,
// with the file's path (or nothing) or with an error's description.
class ItemProvider {
public:
    using Completion = std::function<void(std::optional<FilePath> path, std::optional<QString> errorDescription)>;
    virtual ~ItemProvider() = default;
    virtual void loadFilePath(Completion completion) = 0;
};

// The items of a drop, one per dropped local file, in order; empty when it offers none. Each
// dropped URL is turned into its path here, once.
std::vector<std::shared_ptr<ItemProvider>> itemProvidersFromMimeData(const QMimeData& data);
// Whether a drag offers at least one file URL (only such drags highlight the drop area).
bool offersFileURL(const QMimeData& data);

struct DesktopServices {
    std::shared_ptr<PictureDialog> pictureDialog;
    std::shared_ptr<DestinationDialog> destinationDialog;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<FileRevealer> revealer;

    // The real services; dialogs are window-modal over `dialogParent` (may be null).
    static DesktopServices systemDefault(QWidget* dialogParent);
};

}  // namespace glyphmill::desktop
