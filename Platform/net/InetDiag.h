#pragma once

#include "Platform/base/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <optional>

// The kernel's socket-diagnostics netlink interface for TCP: the dump
// request, the loop that reads a dump to its end, and the walk over the
// messages and attributes of a reply. Readers of the socket table pick the
// records and fields they need from what this gives.
namespace Platform::InetDiag {

// One socket record of a reply: the fixed part and the attributes read.
struct Record {
    quint8 family = 0;                // AF_INET or AF_INET6
    quint8 state = 0;                 // kernel TCP state (10 = listening)
    quint16 port = 0;                 // local port, host byte order
    std::array<quint8, 16> address{}; // local address, network byte order (IPv4 in the first 4 bytes)
    quint32 uid = 0;
    quint64 inode = 0;  // 0 for a socket no descriptor holds any longer
    quint64 cookie = 0; // the kernel's name for the socket
    std::optional<bool> v6Only;
    std::optional<quint64> bytesReceived;
    std::optional<quint64> bytesAcked; // sent and acknowledged by the peer

    friend bool operator==(const Record &, const Record &) = default;
};

// The outcome of walking a run of netlink messages.
struct Parse {
    QList<Record> records;
    bool done = false;   // the end-of-dump message was seen
    bool failed = false; // the kernel answered with an error
};

// One record from the payload of a socket-diagnostics message; nothing when
// it is too short or of another family. A broken attribute ends the
// attribute walk, keeping what came before it.
std::optional<Record> parseRecord(QByteArrayView payload);

// Walks netlink messages as received (one datagram or several in a row).
// Messages of another sequence number (when one is given), of other types
// and records that do not parse are skipped; a malformed header ends the run.
Parse parseMessages(QByteArrayView bytes, std::optional<quint32> sequence = std::nullopt);

// The socket records of notifications the kernel multicasts (such as those
// of destroyed sockets): no sequence, no end-of-dump message.
QList<Record> parseNotifications(QByteArrayView bytes);

// The request for every TCP socket of `family` in the given states (a bit
// mask of 1 << state), with the TCP counters when withInfo is set.
QByteArray request(int family, quint32 stateMask, bool withInfo, quint32 sequence);
// The same for both families at once, in the interface's older form.
QByteArray bothFamiliesRequest(quint32 stateMask, bool withInfo, quint32 sequence);

// A fresh sequence number for a request.
quint32 nextSequence();

// A socket-diagnostics socket whose reads give up after two seconds, so a
// dump that stalls is a failure, never a hang; invalid when the interface
// cannot be used.
UniqueFd openSocket();

// Sends the request and reads its dump to the end; nothing on an error, a
// time-out, a datagram cut short or a runaway dump.
std::optional<QList<Record>> dump(int fd, const QByteArray &request, quint32 sequence);

} // namespace Platform::InetDiag
