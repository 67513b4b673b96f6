#include "platform/desktop/file_revealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

}  // namespace

QString fileURI(const FilePath& file)
{
    return QString::fromLatin1(QUrl::fromLocalFile(qStringFromPath(file)).toEncoded(QUrl::FullyEncoded));
}

FileManagerRevealer::FileManagerRevealer(FolderOpener openFolder) : openFolder_(std::move(openFolder))
{
    if (!openFolder_)
        openFolder_ = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

void FileManagerRevealer::reveal(const FilePath& file)
{
    const QUrl folder = QUrl::fromLocalFile(qStringFromPath(file.parent_path()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{fileURI(file)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder = openFolder_, folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder(folder);
                         finished->deleteLater();
                     });
}

}  // namespace glyphmill::desktop
