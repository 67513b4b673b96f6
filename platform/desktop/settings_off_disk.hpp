#pragma once

namespace glyphmill::desktop {

// Qt's file dialogs write their history and last folder into the user's QtProject.conf as
// they close, with no way to turn that off. This points Qt's per-user settings at a place
// that can never be made, so those writes fail quietly and nothing reaches the home folder;
// the dialogs' folders are remembered in memory instead. Call before any dialog opens.
void keepQtSettingsOffDisk();

}  // namespace glyphmill::desktop
