// Writes the application icon as PNGs into a hicolor icon tree, one per size given.
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

#include "app/app_icon.hpp"

// Takes a folder and one or more sizes, then paints and saves the icon for each size in turn. The
// first failure ends the run, with status 2 for bad arguments and 1 for a failed write; files
// already written for earlier sizes stay.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: glyphmill-render-icons OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const QDir root(arguments[1]);
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        bool ok = false;
        const int side = arguments[i].toInt(&ok);
        if (!ok || side <= 0) {
            std::fprintf(stderr, "glyphmill-render-icons: not a size: %s\n", qPrintable(arguments[i]));
            return 2;
        }
        // Both places take the same number: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString file = root.filePath(folder + QStringLiteral("/glyphmill.png"));
        // The folder comes first, since save does not create it.
        if (!root.mkpath(folder) || !glyphmill::app::appIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "glyphmill-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
