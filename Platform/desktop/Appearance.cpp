/*
 * Asks the settings portal over the session bus for the colour scheme and turns its number into an
 * optional bool.
 */
#include "Platform/desktop/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace Platform::Appearance {

std::optional<bool> systemPrefersDark()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    auto msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    msg << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the caller for at most 300 ms; a timeout comes back as an error message and so counts
    // as no preference.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The value arrives wrapped in one or two variants depending on the portal version.
    QVariant v = reply.arguments().constFirst();
    // A doubly wrapped value takes both turns, a singly wrapped one stops after the first.
    for (int i = 0; i < 2 && v.canConvert<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    // 0 and any unknown number end here.
    return std::nullopt;
}

} // namespace Platform::Appearance
