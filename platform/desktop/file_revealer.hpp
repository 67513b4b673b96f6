#pragma once

#include <QUrl>

#include <functional>

#include "platform/desktop/desktop_services.hpp"

namespace glyphmill::desktop {

// The file's URI as file managers expect it: file://, every byte of the path percent-encoded
// where it is not a plain character.
QString fileURI(const FilePath& file);

// Asks the user's file manager over the session bus to show the file selected
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers, opens the containing
// folder instead; when that cannot be started either, tells the caller. Returns at once; the
// answer is handled when it arrives.
class FileManagerRevealer final : public FileRevealer {
public:
    // Whether the folder could be handed to something that opens it.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    // By default the folder is opened with the desktop's handler for it.
    explicit FileManagerRevealer(FolderOpener openFolder = {});
    void reveal(const FilePath& file, Unreachable unreachable) override;

private:
    FolderOpener openFolder_;
};

}  // namespace glyphmill::desktop
