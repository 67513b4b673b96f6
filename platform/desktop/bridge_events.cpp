#include "platform/desktop/bridge_events.hpp"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QtGlobal>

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

// Sends an `org.a11y.atspi.Event.Object` signal from the object's path with the arguments the
// bridge's own events have: kind, two numbers, a value, the application's root.
void send(QObject& object, const QString& member, const QString& kind, int detail, const QVariant& value)
{
    const QDBusConnection bus(bridgeConnection);
    if (!bus.isConnected())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
    if (!accessible)
        return;
    const QString path = objectPathPrefix + QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    signal << kind << detail << 0
           << QVariant::fromValue(QDBusVariant(value.isValid() ? value : QVariant::fromValue(reference(bus, path))))
           << QVariant::fromValue(reference(bus, rootPath));
    bus.send(signal);
}

}  // namespace

void raiseBusyChanged(QObject& object, bool busy)
{
    // The value is the object itself, as in the bridge's own state changes.
    send(object, QStringLiteral("StateChanged"), QStringLiteral("busy"), int(busy), QVariant());
}

void raiseDescriptionChanged(QObject& object, const QString& description)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    send(object, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0,
         QVariant(description));
#else
    (void)object;
    (void)description;
#endif
}

}  // namespace glyphmill::desktop
