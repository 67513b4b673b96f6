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

// The two file dialogs are window-modal but run no event loop of their own: each call opens the
// dialog in `startFolder` and returns at once, and `answer` runs once, later, on the GUI thread,
// with the choice or with nothing when the user cancelled (or the window went away). So two
// windows can each have a dialog open, and each gets its answer as soon as it is given.
using DialogAnswer = std::function<void(std::optional<FilePath> chosen)>;

// A dialog asked for its choice: opened in `startFolder`, it answers later with `answer`. The
// picture dialog asks for one existing PNG file, the destination dialog for one existing (or
// newly made) folder.
using Dialog = std::function<void(const FilePath& startFolder, DialogAnswer answer)>;

// Where the two dialogs open: remembered for the program's session and shared by its windows;
// nothing of it is written to disk. Used on the GUI thread only.
class DialogFolders {
public:
    // `pictures` and `home` stand in while nothing usable is remembered.
    DialogFolders(FilePath pictures, FilePath home);
    // The one instance of this session, over the user's own Pictures and home folders.
    static std::shared_ptr<DialogFolders> session();

    // The folder of the last picture taken, else Pictures, else home.
    FilePath pictureStart() const;
    // The last destination, else the folder of `picture`, else where pictures start.
    FilePath destinationStart(const std::optional<FilePath>& picture) const;

    void pictureTaken(const FilePath& picture);
    void destinationChosen(const FilePath& folder);

private:
    FilePath pictures_;
    FilePath home_;
    std::optional<FilePath> lastPictureFolder_;
    std::optional<FilePath> lastDestination_;
};

// Plays a short system sound looked up by name; never blocks, never fails.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::string& name) = 0;
};

// Shows the file selected in the user's file manager; never blocks. When nothing could be
// asked to show it (no file manager and no folder opener), `unreachable` runs, later, on the
// GUI thread.
class FileRevealer {
public:
    using Unreachable = std::function<void()>;
    virtual ~FileRevealer() = default;
    virtual void reveal(const FilePath& file, Unreachable unreachable) = 0;
};

// The paths of a drop's local files, in order, each byte for byte as the drop names it (a name
// need not be valid UTF-8); empty when it offers none. Other URLs are left out.
std::vector<FilePath> droppedFiles(const QMimeData& data);
// Whether a drag offers at least one file URL (only such drags highlight the drop area).
bool offersFileURL(const QMimeData& data);
// What a drag of one of our files out of the window carries: the file's URL (text/uri-list),
// as file managers, terminals and editors take it.
std::unique_ptr<QMimeData> mimeDataForFile(const FilePath& file);

struct DesktopServices {
    Dialog pictureDialog;
    Dialog destinationDialog;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<FileRevealer> revealer;
    std::shared_ptr<DialogFolders> folders;

    // The real services; dialogs are window-modal over `dialogParent` (may be null).
    static DesktopServices systemDefault(QWidget* dialogParent);
};

}  // namespace glyphmill::desktop
