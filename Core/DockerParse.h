#pragma once

#include "Core/Container.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// Turns the text the docker tool prints into records. Total: malformed input
// gives nothing or an empty list, never an error. Callable from any thread.
namespace Core::DockerParse {

// One line of the container list printed with the JSON format template.
std::optional<Container> container(const QString &line);

// The published host ports of docker's "Ports" text, ascending, without repeats.
QList<quint16> hostPorts(const QString &ports);

// The bytes in use of docker's memory usage text ("1.5GiB / 7.656GiB").
std::optional<quint64> memoryBytes(const QString &usage);

} // namespace Core::DockerParse
