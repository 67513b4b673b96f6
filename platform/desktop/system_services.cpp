/*
 * Assembles the window's real services: each call makes new dialogs, sound player and revealer,
 * but takes the session's shared DialogFolders.
 */
#include "platform/desktop/desktop_services.hpp"
#include "platform/desktop/file_dialogs.hpp"
#include "platform/desktop/file_revealer.hpp"
#include "platform/desktop/sound_player.hpp"

namespace glyphmill::desktop {

DesktopServices DesktopServices::systemDefault(QWidget* dialogParent)
{
    return DesktopServices{
        [dialog = QtPictureDialog(dialogParent)](const FilePath& start, DialogAnswer answer) mutable {
            // The captured object holds its parent in a QPointer, so once that widget is gone the
            // dialog opens parentless and application-modal.
            dialog.chooseSourcePicture(start, std::move(answer));
        },
        [dialog = QtDestinationDialog(dialogParent)](const FilePath& start, DialogAnswer answer) mutable {
            dialog.chooseDestinationFolder(start, std::move(answer));
        },
        std::make_shared<CanberraSoundPlayer>(),
        std::make_shared<FileManagerRevealer>(),
        DialogFolders::session(),
    };
}

}  // namespace glyphmill::desktop
