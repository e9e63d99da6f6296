/*
 * Maps the well-known names that make up a desktop session to the pids of the processes owning
 * them. One exact list and one prefix list decide what counts, for isSessionName and watchPatterns
 * alike, so a name added there reaches the filter and the watcher patterns together. read asks the
 * daemon for its own pid, then for the listed names, then for the pid behind each name that passes
 * the filter; each question goes through ask.
 */
#include "Platform/session/SessionBus.h"

#include <QDBusMessage>

namespace Platform::SessionBus {

namespace {

const QString &daemonName()
{
    static const QString name = QStringLiteral("org.freedesktop.DBus");
    return name;
}

const QStringList &exactNames()
{
    static const QStringList names{
        QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("org.freedesktop.systemd1"),
        QStringLiteral("org.freedesktop.PowerManagement"),
        QStringLiteral("org.freedesktop.IBus"),
        QStringLiteral("org.a11y.Bus"),
        QStringLiteral("org.pulseaudio.Server"),
        QStringLiteral("org.gnome.Shell"),
        QStringLiteral("org.gnome.SessionManager"),
        QStringLiteral("org.gnome.ScreenSaver"),
        QStringLiteral("org.gnome.keyring"),
        QStringLiteral("org.gnome.Mutter.DisplayConfig"),
        QStringLiteral("org.kde.KWin"),
        QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("org.kde.ksmserver"),
        QStringLiteral("org.kde.kded5"),
        QStringLiteral("org.kde.kded6"),
        QStringLiteral("org.kde.kglobalaccel"),
        QStringLiteral("org.xfce.SessionManager"),
        QStringLiteral("org.xfce.Panel"),
        QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("org.xfce.ScreenSaver"),
        QStringLiteral("org.mate.SessionManager"),
        QStringLiteral("org.mate.ScreenSaver"),
        QStringLiteral("org.cinnamon"),
        QStringLiteral("org.cinnamon.ScreenSaver"),
        QStringLiteral("org.cinnamon.SessionManager"),
        QStringLiteral("org.lxqt.session"),
        QStringLiteral("org.fcitx.Fcitx5"),
    };
    return names;
}

// Families of names: each portal back end, the settings daemon's plugins.
const QStringList &namePrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("org.freedesktop.portal."),
        QStringLiteral("org.freedesktop.impl.portal."),
        QStringLiteral("org.gnome.SettingsDaemon."),
    };
    return prefixes;
}

// Sends one method call to the bus daemon and blocks until the reply or the timeout. Failure comes
// back as a message of another type, so callers check for ReplyMessage before using the arguments.
QDBusMessage ask(const QDBusConnection &bus, const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(daemonName(), QStringLiteral("/org/freedesktop/DBus"), daemonName(), method);
    message.setArguments(arguments);
    // Asking must never start a service the user has installed.
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, timeoutMs);
}

std::optional<qint32> pidOf(const QDBusConnection &bus, const QString &name, int timeoutMs)
{
    const QDBusMessage reply = ask(bus, QStringLiteral("GetConnectionUnixProcessID"), {name}, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint pid = reply.arguments().constFirst().toUInt(&ok);
    // Pids 0 and 1 count as no answer, so a caller that gets a value has an ordinary process.
    if (!ok || pid <= 1)
        return std::nullopt;
    return qint32(pid);
}

} // namespace

bool isSessionName(const QString &name)
{
    if (exactNames().contains(name))
        return true;
    for (const QString &prefix : namePrefixes())
        if (name.startsWith(prefix))
            return true;
    return false;
}

QStringList watchPatterns()
{
    QStringList patterns = exactNames();
    // The star goes where the last dot was: "org.gnome.SettingsDaemon." becomes
    // "org.gnome.SettingsDaemon*". Such a watcher pattern also matches the bare name, which
    // isSessionName refuses because it wants the dot.
    for (const QString &prefix : namePrefixes())
        patterns << prefix.chopped(1) + u'*';
    return patterns;
}

// The timeout applies per call, so waits add up: with three matching names there are five calls,
// about 2.5 seconds at worst with 500 ms each.
Owners read(const QDBusConnection &bus, int timeoutMs)
{
    Owners out;
    if (!bus.isConnected())
        return out;
    // The bus answers for its own name with the daemon's pid.
    out.daemon = pidOf(bus, daemonName(), timeoutMs);
    const QDBusMessage listed = ask(bus, QStringLiteral("ListNames"), {}, timeoutMs);
    if (listed.type() != QDBusMessage::ReplyMessage || listed.arguments().isEmpty())
        return out;
    for (const QString &name : listed.arguments().constFirst().toStringList()) {
        if (!isSessionName(name))
            continue;
        // A name can lose its owner between the listing and this question; it is then left out.
        if (const auto pid = pidOf(bus, name, timeoutMs))
            out.names.insert(name, *pid);
    }
    return out;
}

} // namespace Platform::SessionBus
