/*
 * Emits one D-Bus signal without waiting for a listener, so true means queued, not that a host
 * received it.
 */
#include "Platform/WidgetKit.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace Platform::WidgetKit {

bool reloadAllTimelines()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    return bus.send(QDBusMessage::createSignal(objectPath(), interfaceName(), reloadSignalName()));
}

} // namespace Platform::WidgetKit
