#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The port forwarder a rootful docker engine starts for each published port.
// It runs as root, so its descriptors cannot be read; its command line,
// readable by every user, names the host address and port it listens on.
namespace Platform::DockerProxy {

inline const QString processName = QStringLiteral("docker-proxy");

struct Published {
    QString proto;  // "tcp" or "udp"
    QString hostIP; // "0.0.0.0", "::", "127.0.0.1"; empty when not given
    quint16 hostPort = 0;
    // The port inside the container; absent when not given.
    std::optional<quint16> containerPort;

    friend bool operator==(const Published &, const Published &) = default;
};

// Reads "-proto", "-host-ip", "-host-port" and "-container-port" (with one or
// two dashes, the value after "=" or as the next argument). Nothing without a
// valid host port.
std::optional<Published> parseArguments(const QStringList &arguments);

// The same from <procRoot>/<pid>/cmdline; nothing when it is unreadable.
std::optional<Published> read(const QString &procRoot, qint32 pid);

} // namespace Platform::DockerProxy
