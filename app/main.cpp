#include <QApplication>

#include "app/app_icon.hpp"
#include "app/glyphmill_app.hpp"
#include "platform/desktop/qt_translations.hpp"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphmill"));
    QApplication::setDesktopFileName(QStringLiteral("glyphmill"));
    QApplication::setWindowIcon(glyphmill::app::appIcon());
    glyphmill::desktop::installQtTranslations(application);

    glyphmill::app::GlyphmillApp glyphmill;
    glyphmill.openWindow();
    QApplication::exec();
    return 0;
}
