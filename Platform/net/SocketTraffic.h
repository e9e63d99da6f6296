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
    quint32 uid = 0;        // the user who made the socket
    quint64 cookie = 0;     // the kernel's name for the socket, kept after it closes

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

// The final counters in notifications of destroyed TCP sockets. These carry
// no inode and no user, only the socket's cookie.
QList<SocketCounters> parseClosed(QByteArrayView bytes);

// The netlink request that asks for every TCP socket of `family` but the
// listening ones, with their counters.
QByteArray dumpRequest(int family, quint32 sequence);
// The same for both families at once, in the interface's older form.
QByteArray bothFamiliesRequest(quint32 sequence);

// Every TCP socket of both families with its counters: one dump of both
// where the kernel answers the older form, else one per family; nothing
// when the interface cannot be used.
std::optional<QList<SocketCounters>> readSockets();

// The process holding a socket, and the descriptor it holds it under.
struct SocketHolder {
    qint32 pid = 0;
    qint32 fd = -1;

    friend bool operator==(const SocketHolder &, const SocketHolder &) = default;
};

// Which process holds which socket.
struct Holders {
    // A socket held by several processes counts for one: the lowest pid
    // among those looked at.
    QHash<quint64, SocketHolder> byInode;
    QList<qint32> livePids; // every process listed, ascending
    // From a walk of every descriptor table: a socket missing from byInode
    // is held by none of the user's processes (else only the sockets that
    // moved were looked up).
    bool walked = true;
};

// Every process listed under procRoot (numeric entries, whoever owns them),
// ascending.
QList<qint32> listPids(const QString &procRoot);

// The socket inodes in the descriptor tables of <procRoot>/<pid>/fd for the
// processes owned by `uid` (others are never opened), with `livePids` from
// listPids.
Holders readHolders(const QString &procRoot, quint32 uid);

// Whether <procRoot>/<pid>/fd/<fd> is still the socket `inode`.
bool stillHolds(const QString &procRoot, const SocketHolder &holder, quint64 inode);

// The holders of the sockets that moved bytes, looked up as cheaply as
// will do: where each was last found (`known`); else in the processes that
// held sockets before; else by walking every descriptor table of the user's
// processes (`walked` set). A socket the last walk found in none of them
// (known with pid 0) is not looked for.
Holders findHolders(const QString &procRoot, quint32 uid, const QHash<quint64, SocketHolder> &known,
                    const QList<quint64> &moved);

// Turns socket readings into per-process cumulative counters. Each socket's
// growth since the previous reading (all of it for a socket not seen before)
// is added to the process holding it now, so a socket that closes takes
// nothing away and a process keeps its entry while it lives, with or without
// sockets. A socket whose counter went back is a new socket under a reused
// inode number: it adds nothing that reading and counts from there on.
// Only sockets that moved bytes need a holder; the tracker remembers where
// each socket was last found, so a reading can confirm those few instead of
// walking every descriptor table.
// The final counters of sockets that closed since the previous reading
// (`closed`, known by cookie) add what each moved after its last reading to
// the process last found holding it. A socket that opened and closed between
// two readings was never seen with a holder, so it counts for no one.
class Tracker {
public:
    QHash<qint32, Core::NetTop::Counter> update(const QList<SocketCounters> &sockets, const Holders &holders,
                                                const QList<SocketCounters> &closed = {});
    // Forgets everything: the next update starts a new baseline.
    void reset();

    // The sockets of a reading whose counters grew since the previous one.
    QList<quint64> movedSockets(const QList<SocketCounters> &sockets) const;
    // Where each socket still open was last found (pid 0: in none of the
    // user's processes).
    const QHash<quint64, SocketHolder> &knownHolders() const { return known_; }
    qsizetype trackedSockets() const { return last_.size(); }

    // Readings a socket missing from the dump waits for its notification:
    // a closed socket can linger unlisted while it finishes sending.
    static constexpr int closingReadings = 12;

private:
    // A socket gone from the dump whose notification has not come yet.
    struct Closing {
        SocketCounters last;
        SocketHolder holder;
        int readingsLeft = closingReadings;
    };

    // The growth of one socket since the previous reading.
    Core::NetTop::Counter growth(const SocketCounters &now) const;
    void addClosed(const SocketCounters &final);
    void add(qint32 pid, const Core::NetTop::Counter &g);

    QHash<quint64, SocketCounters> last_;         // by inode, from the previous reading
    QHash<qint32, Core::NetTop::Counter> totals_; // by pid
    QHash<quint64, SocketHolder> known_;          // by inode
    QHash<quint64, Closing> closing_;             // by cookie
};

// Hears the kernel's notifications of destroyed TCP sockets (both families)
// from when it is made; the kernel lets any user listen.
class ClosedSockets {
public:
    ClosedSockets();
    ~ClosedSockets();
    ClosedSockets(const ClosedSockets &) = delete;
    ClosedSockets &operator=(const ClosedSockets &) = delete;

    // False where the notifications cannot be had.
    bool listening() const { return fd_ >= 0; }
    // The final counters of every socket destroyed since the last call.
    // Notifications lost to a full buffer are gone.
    QList<SocketCounters> take();

private:
    int fd_ = -1;
};

// Where a reading comes from; tests point procRoot at a fixture tree.
struct Roots {
    QString procRoot = QStringLiteral("/proc");
    quint32 uid = 0;
};

// One reading: the notifications of sockets closed since the last one (when
// `closed` is given), both dumps (the sockets of `uid` only), then the holders
// of the sockets that moved bytes (findHolders), then the tracker. The
// notifications are taken first, so a socket destroyed in between is missing
// from the dump and its notification comes with the next reading. When a
// dump fails the reading is empty and the tracker is left as it was, so the
// sockets it could not see are not counted anew at the next reading.
QHash<qint32, Core::NetTop::Counter> read(Tracker &tracker, const Roots &roots, ClosedSockets *closed = nullptr);

} // namespace Platform::SocketTraffic
