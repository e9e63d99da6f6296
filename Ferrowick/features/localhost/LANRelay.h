#pragma once

#include "Core/LanAddress.h"
#include "Core/ProcessSample.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Exposes servers that listen on the loopback address to the local network:
// for each shared port a TCP listener on the LAN address relays every
// connection to the loopback server, byte for byte, both ways. The server
// sees each relayed connection come from the LAN address, as the remote
// peer it is, never from loopback.
//
// The relaying runs on threads of its own (Platform::TcpRelay), so the GUI
// thread never waits on the network: each call posts its work there and
// returns a future. This class decides what may be shared and who may
// connect: a share takes at most `maxPairs` pairs at once and
// `maxPairsPerPeer` from one peer address, so one host cannot hold it for
// everyone else; peers from outside the bound interface's subnet are closed at
// accept, and a pair that moves no byte either way for `idleTimeout` is closed.
class LANRelay {
public:
    struct RelayError {
        enum class Kind {
            knownService,  // a well-known service, or a database server: `name` says which
            adminEndpoint, // a debugger or remote-admin endpoint: `name` says which
            notWebServer,  // the listener gave no HTTP answer
            noLAN,         // this computer has no LAN address
            noLANv6,       // the server listens on IPv6 only, and the LAN interface has no IPv6 address
            system,        // the system refused the listener: `name` is its reason
        };
        Kind kind = Kind::system;
        QString name;

        QString errorDescription() const;
        friend bool operator==(const RelayError &, const RelayError &) = default;
    };

    struct ShareResult {
        quint16 listenPort = 0; // when `error` is absent
        std::optional<RelayError> error;
    };

    // The address and subnet to listen on; looked up at each share.
    using LanLookup = std::function<std::optional<Core::LanAddress::Choice>()>;
    static LanLookup systemLookup();
    // The time idle pairs are judged by (tests drive their own).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int maxPairs = 128;
    static constexpr int maxPairsPerPeer = 32;
    static constexpr std::chrono::minutes idleTimeout{10};
    static constexpr quint16 portOffset = 10000;

    explicit LANRelay(LanLookup lookup = systemLookup(), Clock clock = &std::chrono::steady_clock::now);
    ~LANRelay();
    LANRelay(const LANRelay &) = delete;
    LANRelay &operator=(const LANRelay &) = delete;

    // Starts relaying `port` (the loopback server at ::1 when `ipv6`, else at
    // 127.0.0.1) and gives the port the relay listens on: the port plus
    // 10000 when that is free and fits, else one the system picks. A port
    // already relayed gives its listener's port again.
    QFuture<ShareResult> share(quint16 port, bool ipv6);
    // The address the port's relay is bound to; absent without a relay.
    QFuture<std::optional<QString>> bindIP(quint16 port);
    // Closes the port's listener and every pair it relays; nothing for a
    // port without a relay.
    QFuture<void> stop(quint16 port);
    // The relayed pairs open now.
    QFuture<int> pairCount(quint16 port);

    // Why a port may not be shared, whatever listens on it: a well-known
    // service or a debugger/admin port.
    static std::optional<RelayError> refusal(quint16 port);
    // Why the process's server may not be shared: a debugger, a database
    // server, or the HTTP API of a database, a cluster or a container engine.
    static std::optional<RelayError> refusal(const Core::ProcessSample &process);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// This computer's LAN IPv4 address as text, or absent.
std::optional<QString> lanIPAddress();
