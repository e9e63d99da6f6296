#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// One docker container as the docker tool lists it.
struct Container {
    QString id; // as docker prints it; the list identity
    QString name;
    QString image;
    QString state;                  // docker's state word
    QString status;                 // docker's status text
    QList<quint16> hostPorts;       // published host ports, ascending, without repeats
    std::optional<QString> project; // compose project
    std::optional<QString> health;
    // Filled from the stats output by the docker client, not by the list parser.
    std::optional<double> cpuPercent;
    std::optional<QString> memoryUsage;
    std::optional<quint64> memoryBytes;

    bool isRunning() const;
    // The image name looks like a database server's (a container to be careful with).
    bool isDatabase() const;
    // The image without its registry and namespace: "library/postgres:16" gives "postgres:16".
    QString shortImage() const;

    friend bool operator==(const Container &, const Container &) = default;
};

size_t qHash(const Container &c, size_t seed = 0) noexcept;

} // namespace Core
