#include "platform/desktop/busy_event.hpp"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace glyphmill::desktop {

namespace {

// The name Qt gives its connection to the accessibility bus, and the paths it serves there.
const QString bridgeConnection = QStringLiteral("a11y");
const QString objectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// An AT-SPI object reference: the bus name and path of an accessible.
QDBusArgument reference(const QDBusConnection& bus, const QString& path)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << bus.baseService() << QDBusObjectPath(path);
    argument.endStructure();
    return argument;
}

}  // namespace

void raiseBusyChanged(QObject& object, bool busy)
{
    const QDBusConnection bus(bridgeConnection);
    if (!bus.isConnected())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
    if (!accessible)
        return;
    const QString path = objectPathPrefix + QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("StateChanged"));
    // The same arguments as the bridge's own state changes: kind, new value, nothing, the
    // object itself, the application's root.
    signal << QStringLiteral("busy") << int(busy) << 0
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(reference(bus, path))))
           << QVariant::fromValue(reference(bus, rootPath));
    bus.send(signal);
}

}  // namespace glyphmill::desktop
