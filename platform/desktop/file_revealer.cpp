/*
 * Sends an asynchronous request to the file manager and falls back to opening the containing
 * folder when the session bus is absent or the call returns an error. Both routes end in
 * openFolderOrReport, which runs from the event loop after reveal has returned, so the calling
 * thread needs a running Qt event loop.
 */
#include "platform/desktop/file_revealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

void openFolderOrReport(const FileManagerRevealer::FolderOpener& openFolder, const QUrl& folder,
                        const FileRevealer::Unreachable& unreachable)
{
    // An empty callback is allowed; the failure then goes unreported.
    if (!openFolder(folder) && unreachable)
        unreachable();
}

}  // namespace

QString fileURI(const FilePath& file)
{
    return QString::fromLatin1(fileURLFromPath(file).toEncoded(QUrl::FullyEncoded));
}

FileManagerRevealer::FileManagerRevealer(FolderOpener openFolder) : openFolder_(std::move(openFolder))
{
    // Filled in once here, so reveal can call the opener without testing it.
    if (!openFolder_)
        openFolder_ = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

void FileManagerRevealer::reveal(const FilePath& file, Unreachable unreachable)
{
    const QUrl folder = fileURLFromPath(file.parent_path());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Later, like every other answer, so the caller never hears back before reveal returns.
        QTimer::singleShot(0, [openFolder = openFolder_, folder, unreachable] {
            openFolderOrReport(openFolder, folder, unreachable);
        });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{fileURI(file)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder = openFolder_, folder, unreachable](QDBusPendingCallWatcher* finished) {
                         // A missing service and a timed-out call both arrive here as errors.
                         if (finished->isError())
                             openFolderOrReport(openFolder, folder, unreachable);
                         // Deleted later because the watcher is still emitting the signal being
                         // handled.
                         finished->deleteLater();
                     });
}

}  // namespace glyphmill::desktop
