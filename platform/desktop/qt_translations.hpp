#pragma once

class QApplication;

namespace glyphmill::desktop {

// Loads Qt's own Spanish translations, so the stock texts of dialogs (Cancelar, Buscar en, ...)
// speak the window's language in every locale. Returns whether one was installed.
bool installQtTranslations(QApplication& app);

}  // namespace glyphmill::desktop
