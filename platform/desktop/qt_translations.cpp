#include "platform/desktop/qt_translations.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace glyphmill::desktop {

namespace {

// Texts of Qt's file dialogs that its Spanish catalogue lacks (the file list's kinds of entry
// moved to a class of their own after the catalogue was made); asked only where it has none.
class MissingSpanishTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        struct Text {
            const char* context;
            const char* english;
            const char* spanish;
        };
        static constexpr Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "File Folder", "Carpeta de archivos"},
            {"QAbstractFileIconProvider", "Drive", "Unidad"},
            {"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
            {"QAbstractFileIconProvider", "Alias", "Alias"},
            {"QAbstractFileIconProvider", "Unknown", "Desconocido"},
        };
        if (!context || !sourceText)
            return {};
        for (const Text& text : texts)
            if (std::strcmp(text.context, context) == 0 && std::strcmp(text.english, sourceText) == 0)
                return QString::fromUtf8(text.spanish);
        return {};
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

bool installQtTranslations(QApplication& app)
{
    // Dates, numbers and the names of kinds of file (PNG, folder) in the window's language too.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Asked last: the translator installed last is asked first.
    QApplication::installTranslator(new MissingSpanishTexts(&app));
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
