#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Which of this computer's addresses other devices on its local network
// reach it by.
namespace Core::LanAddress {

// One IPv4 address of a network interface, as the system lists it.
struct Interface {
    QString name;
    QString ipv4;         // dotted quad
    int prefixLength = 0; // of the interface's subnet
    bool up = false;
    bool loopback = false;
    // A software interface (the kernel's virtual devices: bridges, veth
    // pairs, tunnels, docker's own).
    bool isVirtual = false;
    // The interface holds the default route.
    bool defaultRoute = false;
    // Its IPv6 addresses that other hosts reach it by (global or unique
    // local: no link-local one).
    QStringList ipv6 = {};
    friend bool operator==(const Interface &, const Interface &) = default;
};

// The address and subnet a LAN share binds to.
struct Choice {
    QString ip;
    int prefixLength = 0;
    // An IPv6 address of the same interface, empty without one: where a
    // share reaches a server that listens on IPv6 alone from.
    QString ipv6 = {};
    friend bool operator==(const Choice &, const Choice &) = default;
};

// The LAN address: among interfaces that are up, not loopback and not
// virtual (nor named like a container bridge, veth pair or tunnel), the one
// holding the default route; without one, the first wired interface (en*,
// eth*), then the first Wi-Fi one (wl*), then any other. Absent when none
// qualifies.
std::optional<Choice> choose(const QList<Interface> &interfaces);

} // namespace Core::LanAddress
