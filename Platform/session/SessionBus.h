#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The desktop session's own services as its bus names them: the bus daemon
// itself, and the owners of the names that the session's pieces hold (the
// shell and session manager, the tray host, the notification server, the
// screen saver, the keyring, the portals, the accessibility bus, the audio
// server, the input method, the service manager).
namespace SessionBus {

// Whether a well-known name is one of the session's own.
bool isSessionName(const QString &name);
// The same names as QDBusServiceWatcher patterns ("org.freedesktop.portal*").
QStringList watchPatterns();

struct Owners {
    std::optional<qint32> daemon; // the bus daemon's pid
    QHash<QString, qint32> names; // each session name with an owner, and its owner's pid
    friend bool operator==(const Owners &, const Owners &) = default;
};

// Asks `bus`, each call waiting at most `timeoutMs`: what does not answer in
// time is left out. Blocking: call it where a short wait does no harm.
Owners read(const QDBusConnection &bus, int timeoutMs = 500);

} // namespace SessionBus
} // namespace Platform
