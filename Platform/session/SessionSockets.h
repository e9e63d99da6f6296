#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace Platform {

// The processes that listen on the desktop session's own sockets: the X
// server or Wayland compositor of the display, the session bus, the audio
// server, the accessibility bus, the keyring and the SSH agent. Read from the
// socket table of procfs and the descriptors of the user's processes, so a
// socket handed over by the service manager counts for whoever holds it; no
// socket is ever connected to.
namespace SessionSockets {

// One place the session listens on: a file name, or an abstract name written
// with a leading "@" as procfs shows it. With `prefix`, every socket whose name
// begins with `path` (a folder's sockets).
struct Socket {
    QString path;
    bool prefix = false;
    // The display's own socket: its listener is the display server.
    bool display = false;

    friend bool operator==(const Socket &, const Socket &) = default;
};

// The session's sockets as its environment names them: the X display of
// DISPLAY under `x11SocketFolder` (a local display only), WAYLAND_DISPLAY
// (relative to XDG_RUNTIME_DIR unless absolute), the unix addresses of
// DBUS_SESSION_BUS_ADDRESS, SSH_AUTH_SOCK, and in XDG_RUNTIME_DIR the audio
// servers' ("pulse/native", "pipewire-*"), the accessibility bus's ("at-spi/")
// and the keyring's ("keyring/"). Variables that are unset add nothing.
QList<Socket> fromEnvironment(const QHash<QString, QString> &environment,
                              const QString &x11SocketFolder = QStringLiteral("/tmp/.X11-unix"));

// The same from this process's environment.
QList<Socket> fromEnvironment();

// The inodes of the listening sockets of the text of /proc/net/unix whose
// names `socket` covers. Lines that do not parse are skipped.
QList<quint64> listeningInodes(QByteArrayView netUnix, const Socket &socket);

struct Listeners {
    QSet<qint32> all;
    QSet<qint32> display; // of `Socket::display` sockets
    // The socket inodes they were found by, to tell when a listener changed.
    QSet<quint64> inodes;
    friend bool operator==(const Listeners &, const Listeners &) = default;
};

// The socket inodes of `sockets` as <procRoot>/net/unix lists them now.
QSet<quint64> currentInodes(const QString &procRoot, const QList<Socket> &sockets);

// The processes of `uid` under `procRoot` that hold a listening socket of
// `sockets`; processes of other users are never opened.
Listeners listeners(const QString &procRoot, quint32 uid, const QList<Socket> &sockets);

} // namespace SessionSockets
} // namespace Platform
