#include "platform/desktop/settings_off_disk.hpp"

#include <QSettings>
#include <QString>

namespace glyphmill::desktop {

void keepQtSettingsOffDisk()
{
    // Below a device file no folder can be made, not even by the superuser.
    const QString nowhere = QStringLiteral("/dev/null/glyphmill-keeps-no-settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
}

}  // namespace glyphmill::desktop
