#pragma once

#include "Core/NetTop.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Per-process TCP traffic, read from the kernel's socket-diagnostics dump
// (the byte counters of every TCP socket) and the descriptor tables of the
// user's own processes (which process holds which socket). Sockets come and
// go, so a process's cumulative counter is kept by summing the growth of each
// socket between two readings; the result has the shape of the per-process
// counters that the rate rules of the Core library take.
namespace Platform::SocketTraffic {

// Cumulative byte counters of one TCP socket.
struct SocketCounters {
    quint64 inode = 0;
    quint64 bytesReceived = 0;
    quint64 bytesAcked = 0; // sent and acknowledged by the peer

    friend bool operator==(const SocketCounters &, const SocketCounters &) = default;
};

// The sockets of a run of socket-diagnostics messages.
struct DumpParse {
    QList<SocketCounters> sockets;
    bool done = false;   // the end-of-dump message was seen
    bool failed = false; // the kernel answered with an error
};

// Parses netlink messages as received (one datagram or several in a row).
// Listening sockets, sockets without an inode (closed ones waiting out their
// timers) and records without counters are left out; messages of another
// sequence number (when one is given) are skipped; a malformed header ends
// the run.
DumpParse parseDump(QByteArrayView bytes, std::optional<quint32> sequence = std::nullopt);

// The netlink request that asks for every TCP socket of `family` but the
// listening ones, with their counters.
QByteArray dumpRequest(int family, quint32 sequence);

// Every TCP socket of both families with its counters, from two dumps over
// one netlink socket; nothing when the interface cannot be used.
std::optional<QList<SocketCounters>> readSockets();

// Which process holds which socket.
struct Holders {
    QHash<quint64, qint32> pidByInode; // a socket held by several processes: the lowest pid
    QList<qint32> livePids;            // every process listed, ascending
};

// The socket inodes in the descriptor tables of <procRoot>/<pid>/fd for the
// processes owned by `uid` (others are never opened). `livePids` lists every
// numeric entry of procRoot, whoever owns it.
Holders readHolders(const QString &procRoot, quint32 uid);

// Turns socket readings into per-process cumulative counters. Each socket's
// growth since the previous reading (all of it for a socket not seen before)
// is added to the process holding it now, so a socket that closes takes
// nothing away and a process keeps its entry while it lives, with or without
// sockets. A socket whose counter went back is a new socket under a reused
// inode number: it adds nothing that reading and counts from there on.
class Tracker {
public:
    QHash<qint32, Core::NetTop::Counter> update(const QList<SocketCounters> &sockets, const Holders &holders);
    // Forgets everything: the next update starts a new baseline.
    void reset();

    qsizetype trackedSockets() const { return last_.size(); }

private:
    QHash<quint64, SocketCounters> last_;              // by inode, from the previous reading
    QHash<qint32, Core::NetTop::Counter> totals_;      // by pid
};

// Where a reading comes from; tests point procRoot at a fixture tree.
struct Roots {
    QString procRoot = QStringLiteral("/proc");
    quint32 uid = 0;
};

// One reading: both dumps, the descriptor tables, then the tracker. When a
// dump fails the reading is empty and the tracker is left as it was, so the
// sockets it could not see are not counted anew at the next reading.
QHash<qint32, Core::NetTop::Counter> read(Tracker &tracker, const Roots &roots);

} // namespace Platform::SocketTraffic
