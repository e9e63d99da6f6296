#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace Core {

// One listening TCP socket and the process that holds it.
struct ListeningPort {
    quint16 port = 0; // host byte order
    qint32 pid = 0;
    bool loopbackOnly = false; // bound exactly to 127.0.0.1 or ::1
    bool ipv6 = false;

    // List identity: "pid:port". The address flags are not part of it, so the
    // IPv4 and IPv6 sockets of one server share a row identity.
    QString id() const;

    friend bool operator==(const ListeningPort &, const ListeningPort &) = default;
};

size_t qHash(const ListeningPort &p, size_t seed = 0) noexcept;

} // namespace Core
