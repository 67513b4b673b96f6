/*
 * Gathers the system-backed services into one DesktopServices value. Both dialogs get the same
 * parent widget, and the order inside the braces has to match what DesktopServices takes.
 */
#include "platform/desktop/desktop_services.hpp"
#include "platform/desktop/file_dialogs.hpp"
#include "platform/desktop/file_revealer.hpp"
#include "platform/desktop/sound_player.hpp"

namespace glyphmill::desktop {

DesktopServices DesktopServices::systemDefault(QWidget* dialogParent)
{
    return DesktopServices{
        std::make_shared<QtPictureDialog>(dialogParent),
        std::make_shared<QtDestinationDialog>(dialogParent),
        std::make_shared<CanberraSoundPlayer>(),
        std::make_shared<FileManagerRevealer>(),
        DialogFolders::session(),
    };
}

}  // namespace glyphmill::desktop
