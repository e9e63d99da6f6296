/*
 * Finds the processes that listen on the desktop session's sockets. fromEnvironment turns
 * environment variables into a list of names; listeningInodes matches one of them against the text
 * of /proc/net/unix; listeners then looks for the found inodes among the descriptors of one user's
 * processes. The inode links the two halves, since the socket table names no process.
 * currentInodes stops after the first half, which makes it the cheaper way to notice a change.
 */
#include "Platform/session/SessionSockets.h"

#include "Platform/files/WholeFile.h"
#include "Platform/net/SocketTable.h"

#include <QProcessEnvironment>

#include <charconv>

namespace Platform::SessionSockets {

namespace {

// __SO_ACCEPTCON in the Flags column: the socket listens.
constexpr quint64 acceptingFlag = 0x10000;

// /proc/net/unix lists every socket of the machine; a bound keeps a hostile
// or broken tree from growing a pass.
constexpr qsizetype netUnixLimit = 32 * 1024 * 1024;

// The local socket names of an X display name: ":0", ":0.1", "unix:0".
// Nothing for a display reached over the network.
QList<Socket> displaySockets(const QString &display, const QString &folder)
{
    // The last colon splits host from number: "unix:0.1" gives host "unix" and "0.1", which is cut
    // at the dot to "0", so the file is X0 in the folder.
    const qsizetype colon = display.lastIndexOf(u':');
    if (colon < 0)
        return {};
    const QString host = display.left(colon);
    if (!host.isEmpty() && host != QLatin1String("unix"))
        return {};
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(u'.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    // Only a check: the path uses the text as written, not the parsed value.
    number.toUInt(&ok);
    if (!ok)
        return {};
    const QString path = folder + QStringLiteral("/X") + number;
    // An X server may listen on the file, on the abstract name or on both, so both are looked for.
    return {Socket{path, false, true}, Socket{u'@' + path, false, true}};
}

// The unix sockets of a D-Bus address list: "unix:path=/run/user/1000/bus",
// "unix:abstract=/tmp/dbus-Ab12,guid=…", several joined by ";".
QList<Socket> busSockets(const QString &address)
{
    QList<Socket> out;
    for (const QString &entry : address.split(u';', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        // The entry "unix:abstract=/tmp/dbus-Ab12,guid=1f" loses its first five characters and
        // splits into two pairs: the first adds "@/tmp/dbus-Ab12", the second has a key that adds
        // nothing.
        for (const QString &pair : entry.mid(5).split(u',', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString key = pair.left(eq);
            // Values are %-escaped; a path with an escape is rare enough to
            // be read as written.
            const QString value = pair.mid(eq + 1);
            if (value.isEmpty())
                continue;
            if (key == QLatin1String("path"))
                out << Socket{value};
            else if (key == QLatin1String("abstract"))
                out << Socket{u'@' + value};
        }
    }
    return out;
}

// Without prefix the sizes must agree as well, so "/run/user/1000/bus" does not cover
// "/run/user/1000/bus2"; with it, "/run/user/1000/pipewire-" covers "/run/user/1000/pipewire-0".
bool covers(const Socket &socket, QByteArrayView name)
{
    const QByteArray wanted = socket.path.toUtf8();
    return name.startsWith(wanted) && (socket.prefix || name.size() == wanted.size());
}

// A whole field as an unsigned number.
bool number(QByteArrayView field, int base, quint64 &value)
{
    const char *end = field.data() + field.size();
    // from_chars stops at the first character it cannot use, so the end is compared to refuse a
    // field such as "12x".
    const auto [at, error] = std::from_chars(field.data(), end, value, base);
    return error == std::errc() && at == end;
}

// The flags and inode of one line of /proc/net/unix and the name it is bound
// to ("@" for an abstract one); false for the header and lines that do not
// parse.
bool parseLine(QByteArrayView line, quint64 &flags, quint64 &inode, QByteArrayView &name)
{
    // Num RefCount Protocol Flags Type St Inode [Path]
    qsizetype at = 0;
    QByteArrayView fields[7];
    for (int i = 0; i < 7; ++i) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const qsizetype start = at;
        while (at < line.size() && line[at] != ' ')
            ++at;
        if (start == at)
            return false;
        fields[i] = line.sliced(start, at - start);
    }
    if (!number(fields[3], 16, flags) || !number(fields[6], 10, inode))
        return false;
    // One space separates the inode from the name; the rest is taken whole, so a name with spaces
    // survives. An unbound socket's line ends after the inode and gives an empty name.
    if (at < line.size() && line[at] == ' ')
        ++at;
    name = line.sliced(at);
    return true;
}

std::optional<QByteArray> readNetUnix(const QString &procRoot)
{
    return WholeFile::read(procRoot + QStringLiteral("/net/unix"), netUnixLimit);
}

QSet<quint64> inodesOf(QByteArrayView text, const QList<Socket> &sockets, QSet<quint64> *display)
{
    QSet<quint64> all;
    for (const Socket &socket : sockets) {
        for (const quint64 inode : listeningInodes(text, socket)) {
            all.insert(inode);
            if (display && socket.display)
                display->insert(inode);
        }
    }
    return all;
}

} // namespace

QList<Socket> fromEnvironment(const QHash<QString, QString> &environment, const QString &x11SocketFolder)
{
    QList<Socket> out;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // A relative XDG_RUNTIME_DIR counts as unset: names are compared with the table as text, so
    // only absolute ones are built from it.
    const bool haveRuntime = runtime.startsWith(u'/');
    out << displaySockets(environment.value(QStringLiteral("DISPLAY")), x11SocketFolder);
    const QString wayland = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (wayland.startsWith(u'/'))
        out << Socket{wayland, false, true};
    else if (!wayland.isEmpty() && haveRuntime)
        out << Socket{runtime + u'/' + wayland, false, true};
    out << busSockets(environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
    const QString agent = environment.value(QStringLiteral("SSH_AUTH_SOCK"));
    if (agent.startsWith(u'/'))
        out << Socket{agent};
    if (haveRuntime) {
        out << Socket{runtime + QStringLiteral("/bus")} << Socket{runtime + QStringLiteral("/pulse/native")}
            << Socket{runtime + QStringLiteral("/pipewire-"), true}
            << Socket{runtime + QStringLiteral("/at-spi/"), true}
            << Socket{runtime + QStringLiteral("/keyring/"), true};
    }
    // The bus's address is often the runtime folder's own socket.
    QList<Socket> unique;
    // Equality takes in both flags, so only full duplicates go, and the first one keeps its place.
    for (const Socket &socket : std::as_const(out))
        if (!unique.contains(socket))
            unique << socket;
    return unique;
}

QList<Socket> fromEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> environment;
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "SSH_AUTH_SOCK"}) {
        const QString key = QString::fromLatin1(name);
        if (system.contains(key))
            environment.insert(key, system.value(key));
    }
    return fromEnvironment(environment);
}

QList<quint64> listeningInodes(QByteArrayView netUnix, const Socket &socket)
{
    QList<quint64> out;
    // With prefix set, an empty path would cover every socket in the table.
    if (socket.path.isEmpty())
        return out;
    qsizetype start = 0;
    while (start < netUnix.size()) {
        qsizetype end = netUnix.indexOf('\n', start);
        if (end < 0)
            end = netUnix.size();
        quint64 flags = 0, inode = 0;
        QByteArrayView name;
        // Flags "00010000", read as hex, has the accepting bit; connected sockets that carry the
        // same name lack it and are passed over.
        if (parseLine(netUnix.sliced(start, end - start), flags, inode, name) && (flags & acceptingFlag) &&
            inode != 0 && covers(socket, name) && !out.contains(inode))
            out << inode;
        start = end + 1;
    }
    return out;
}

QSet<quint64> currentInodes(const QString &procRoot, const QList<Socket> &sockets)
{
    const auto text = readNetUnix(procRoot);
    // An unreadable table gives the same result as one with no match: an empty set.
    return text ? inodesOf(*text, sockets, nullptr) : QSet<quint64>{};
}

Listeners listeners(const QString &procRoot, quint32 uid, const QList<Socket> &sockets)
{
    Listeners out;
    const auto text = readNetUnix(procRoot);
    if (!text)
        return out;
    QSet<quint64> display;
    out.inodes = inodesOf(*text, sockets, &display);
    // No socket found means no holder to find, which spares the walk through the descriptors of
    // the user's processes.
    if (out.inodes.isEmpty())
        return out;
    for (const ProcessDescriptors &p : SocketTable::processDescriptors(procRoot, uid)) {
        for (const quint64 inode : p.socketInodes) {
            // Several processes can hold one inode, for instance after a fork; each of them is
            // added.
            if (!out.inodes.contains(inode))
                continue;
            out.all.insert(p.pid);
            if (display.contains(inode))
                out.display.insert(p.pid);
        }
    }
    return out;
}

} // namespace Platform::SessionSockets
