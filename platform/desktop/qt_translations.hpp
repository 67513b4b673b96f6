#pragma once

class QApplication;

namespace glyphmill::desktop {

// Loads Qt's own translations for the user's locale, so the stock texts of dialogs (Cancel,
// Look in, ...) follow it as the desktop's own dialogs do. Returns whether one was installed.
bool installQtTranslations(QApplication& app);

}  // namespace glyphmill::desktop
