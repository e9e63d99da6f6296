#pragma once

#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"
#include "Ferrowick/model/PassReadings.h"

#include <QHash>
#include <QList>

// The listening sockets of the user's processes and what answers on each
// port: the localhost feature's reading of a pass, which the projects read
// to find the port each run serves on.
struct ListeningPorts {
    // One per pid and port, sorted by port.
    QList<Core::ListeningPort> ports;
    QHash<quint16, Core::PortHealth> health;

    friend bool operator==(const ListeningPorts &, const ListeningPorts &) = default;
};

// The listening ports of a pass's readings; none before they were first read.
inline const QList<Core::ListeningPort> &listeningPortsOf(const PassReadings &readings)
{
    static const QList<Core::ListeningPort> none;
    const ListeningPorts *reading = readings.find<ListeningPorts>();
    return reading ? reading->ports : none;
}
