#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace Platform {

// One TCP socket in the listening state, as the kernel lists it.
struct ListeningSocket {
    quint16 port = 0;
    QString address;            // local address as text: "127.0.0.1", "::1", "::", "::ffff:10.0.0.2"
    bool familyV6 = false;      // an AF_INET6 socket
    std::optional<bool> v6Only; // AF_INET6 only; unknown when read from /proc/net/tcp6
    quint32 uid = 0;
    quint64 inode = 0;
    // Derived from the fields above when the socket is read:
    bool loopbackOnly = false; // bound exactly to 127.0.0.1 or ::1
    bool ipv6 = false;         // an IPv6 socket that takes no IPv4 connections

    friend bool operator==(const ListeningSocket &, const ListeningSocket &) = default;
};

// Cumulative byte counters of one TCP connection.
struct ConnectionCounters {
    quint64 inode = 0;
    quint32 uid = 0;
    quint64 bytesReceived = 0;
    quint64 bytesAcked = 0; // bytes sent and acknowledged by the peer

    friend bool operator==(const ConnectionCounters &, const ConnectionCounters &) = default;
};

// The descriptor table of one process: its size and its socket inodes.
struct ProcessDescriptors {
    qint32 pid = 0;
    qint32 descriptorCount = 0;
    QList<quint64> socketInodes; // in descriptor-number order

    friend bool operator==(const ProcessDescriptors &, const ProcessDescriptors &) = default;
};

// A listening socket with the process that holds it.
struct OwnedListeningSocket {
    qint32 pid = 0;
    ListeningSocket socket;

    friend bool operator==(const OwnedListeningSocket &, const OwnedListeningSocket &) = default;
};

// Traffic of one process: the sum over the connections it holds.
struct ProcessTraffic {
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;

    friend bool operator==(const ProcessTraffic &, const ProcessTraffic &) = default;
};

// The kernel's TCP socket table: listening sockets and connection counters from
// the socket-diagnostics netlink interface (with /proc/net/tcp{,6} as a
// fallback for listeners), and the owning processes through /proc/<pid>/fd.
// Every call is blocking and stateless; failures give empty results.
namespace SocketTable {

// One socket record of a socket-diagnostics reply.
struct DiagSocket {
    quint8 family = 0;                // AF_INET or AF_INET6
    quint8 state = 0;                 // kernel TCP state (10 = listening)
    quint16 port = 0;                 // local port, host byte order
    std::array<quint8, 16> address{}; // local address, network byte order (IPv4 in the first 4 bytes)
    quint32 uid = 0;
    quint64 inode = 0;
    std::optional<bool> v6Only;
    std::optional<quint64> bytesReceived;
    std::optional<quint64> bytesAcked;

    friend bool operator==(const DiagSocket &, const DiagSocket &) = default;
};

// The outcome of parsing a run of netlink messages.
struct DiagParse {
    QList<DiagSocket> sockets;
    bool done = false;   // the end-of-dump message was seen
    bool failed = false; // the kernel answered with an error
};

// Parses netlink messages as received (one datagram or several concatenated).
// Messages of another sequence number (when one is given) and malformed
// messages are skipped; a malformed header ends the run.
DiagParse parseDiagMessages(QByteArrayView bytes, std::optional<quint32> sequence = std::nullopt);

ListeningSocket listeningSocket(const DiagSocket &socket);
ConnectionCounters connectionCounters(const DiagSocket &socket);

// Listening sockets from the text of /proc/net/tcp (v6 false) or /proc/net/tcp6
// (v6 true). Lines that do not parse are skipped.
QList<ListeningSocket> parseProcNetTcp(QByteArrayView text, bool v6);

// The listening sockets of <procRoot>/net/tcp or tcp6 (read with a size bound).
QList<ListeningSocket> listeningFromProcNet(const QString &procRoot, bool v6);

// One socket-diagnostics dump of TCP sockets of a family in the given states
// (a bit mask of 1 << state), with the TCP counters when withInfo is set.
// Nothing when the netlink interface cannot be used.
std::optional<QList<DiagSocket>> dumpTcp(int family, quint32 stateMask, bool withInfo);

// Every listening TCP socket of both families; a family the netlink dump
// cannot give is read from <procRoot>/net/tcp or tcp6.
QList<ListeningSocket> listening(const QString &procRoot = QStringLiteral("/proc"));

// Byte counters of every TCP socket not in the listening state; empty when
// netlink is unavailable (the text tables carry no counters).
QList<ConnectionCounters> connections();

// The size of a process's descriptor table: st_size of <procRoot>/<pid>/fd
// (the kernel reports the descriptor count there), or the number of entries
// when that is 0 or the tree is not a proc file system. 0 when unreadable.
qint32 descriptorCount(const QString &procRoot, qint32 pid);

// The descriptor counts of many processes at once, in the order given: the
// file system is checked once, and each process costs one stat of its fd
// folder on a proc file system that reports sizes (Linux 6.2 and later).
QList<qint32> descriptorCounts(const QString &procRoot, const QList<qint32> &pids);

// The socket inodes among a process's descriptors, in descriptor order.
QList<quint64> socketInodes(const QString &procRoot, qint32 pid);

// The descriptor tables of every process under procRoot owned by uid, by
// ascending pid. Processes of other users are never opened.
QList<ProcessDescriptors> processDescriptors(const QString &procRoot, quint32 uid);

// The listening sockets held by the given processes, in process order and
// then descriptor order.
QList<OwnedListeningSocket> attachOwners(const QList<ListeningSocket> &sockets,
                                         const QList<ProcessDescriptors> &processes);

// Connection counters summed per holding process; a connection shared by
// several processes counts once, for the first of them.
QHash<qint32, ProcessTraffic> sumTraffic(const QList<ConnectionCounters> &connections,
                                         const QList<ProcessDescriptors> &processes);

// One full scan: the listening sockets held by uid's processes, by ascending
// pid and then descriptor order.
QList<OwnedListeningSocket> listeningOwned(const QString &procRoot, quint32 uid);

// Per-process cumulative traffic of uid's processes; a connection shared by
// several processes counts once, for the lowest pid.
QHash<qint32, ProcessTraffic> trafficByPid(const QString &procRoot, quint32 uid);

} // namespace SocketTable
} // namespace Platform
