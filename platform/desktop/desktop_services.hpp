#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QMimeData;
class QWidget;

// What the window needs of the desktop, each behind a small interface so tests can fake it.
namespace glyphmill::desktop {

using FileURL = std::filesystem::path;

// Modal: returns the chosen PNG file, or nothing when the user cancelled.
class PictureDialog {
public:
    virtual ~PictureDialog() = default;
    virtual std::optional<FileURL> chooseSourcePicture() = 0;
};

// Modal: returns the chosen (possibly newly made) folder, or nothing when the user cancelled.
class DestinationDialog {
public:
    virtual ~DestinationDialog() = default;
    virtual std::optional<FileURL> chooseDestinationFolder() = 0;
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
    virtual void reveal(const FileURL& file) = 0;
};

// One item of a drop. Asked once for a file URL, it answers once, on a thread of its own
// choosing, with the item (the URL's bytes, a URL, or nothing) or with an error's description.
class ItemProvider {
public:
    using Item = std::variant<std::monostate, QByteArray, QUrl>;
    using Completion = std::function<void(Item item, std::optional<QString> errorDescription)>;
    virtual ~ItemProvider() = default;
    virtual void loadFileURL(Completion completion) = 0;
};

// The items of a drop, in order; empty when it offers no file URL.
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
