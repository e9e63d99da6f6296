#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace Platform {

// Relays the TCP connections accepted on IPv4 listeners to a target address,
// byte for byte, both ways; the owner decides who may connect.
//
// A control thread runs an epoll loop over the listeners and the posted jobs;
// the pairs are spread over worker threads (one per core, each its own epoll
// loop, started with the first listener), so parallel streams are not all
// carried by one core. A connection is given to the worker with the fewest
// pairs. Each direction of a pair holds at most one pipe's worth of bytes
// spliced from one socket into the other, and reads again only once that is
// written, so the slower side holds the faster back and memory stays flat.
// A half-close is passed on and the pair stays open until both directions
// have ended. A side that resets or goes away ends only the direction
// towards it: the bytes already taken from it still reach the other side,
// then its end of stream. A pair that moves no byte either way for the idle
// time-out is closed.
class TcpRelay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Whether a peer (its IPv4 address in host byte order) may open one more
    // pair, given the pairs its listener holds and the peer's own among them.
    using Admit = std::function<bool(quint32 peer, int pairs, int peerPairs)>;

    struct Options {
        Clock clock = &std::chrono::steady_clock::now;
        std::chrono::steady_clock::duration idleTimeout = std::chrono::minutes(10);
        // How often idle pairs are looked for: a pair is closed between the
        // idle time-out and this much later.
        std::chrono::steady_clock::duration sweepInterval = std::chrono::seconds(30);
        int workers = 0; // 0: one per core
    };

    explicit TcpRelay(Options options);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    // Runs `job` on the control thread after the events at hand, and after
    // closing the pairs that were idle when it was posted. The calls below
    // are made from such jobs only.
    void post(std::function<void()> job);

    // Where the relayed connections of a listener go: targetIP:targetPort
    // (IPv4 or IPv6), reached from sourceIP (of the same family), so the
    // target sees that address as its peer and never one the relay picked
    // for itself. A pair whose source cannot be bound is closed.
    struct Target {
        QString ip;
        quint16 port = 0;
        QString sourceIP;
    };

    // Listens on bindIP:port (port 0: one the system picks) and relays every
    // connection `admit` lets in to `target`. The listener is ready when this
    // returns; it is named by the port it got. The errno of the failing call
    // otherwise.
    std::variant<quint16, int> listen(const QString &bindIP, quint16 port, const Target &target, Admit admit);
    // Closes the listener and every pair it relays before returning.
    void close(quint16 listenPort);
    // The pairs of the listener open now.
    int pairCount(quint16 listenPort) const;

    // The bytes one direction of a pair holds at most.
    static constexpr int chunkBytes = 65536;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Platform
