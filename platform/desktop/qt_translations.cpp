#include "platform/desktop/qt_translations.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace glyphmill::desktop {

bool installQtTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    // Spanish whatever the user's locale, like every other text of the window.
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

}  // namespace glyphmill::desktop
