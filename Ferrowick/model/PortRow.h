#pragma once

#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"

#include <QString>
#include <optional>

// One server listening on this computer: a listening socket of a snapshot,
// the process that holds it and what is known about that process. Built only
// by LocalhostStore::rows; the localhost page, the palette, the tray menu,
// the overview and the widget show it.
struct PortRow {
    Core::ListeningPort port;
    // The sampled process with the socket's pid; absent when the snapshot
    // holds none. Its start time guards every signal sent from this row.
    std::optional<Core::ProcessSample> process;
    // The app group's name, else the process name, else "PID <pid>".
    QString ownerName;
    // The developer tool the process runs on; "?" without a process.
    QString tool = QStringLiteral("?");
    Core::PortHealth health = Core::PortHealth::unknown();
    // The system's own listener or an ordinary desktop application's:
    // hidden unless system ports are shown.
    bool isSystem = false;
    // The running container that publishes this port number on the host.
    std::optional<QString> container;
    // A running project whose process tree holds the listener.
    std::optional<QString> projectID;
    // The listener is part of the desktop session (an X server on TCP, the
    // audio server's network socket): shown marked, never offered Stop.
    bool sessionPart = false;

    QString id() const { return port.id(); }
    friend bool operator==(const PortRow &, const PortRow &) = default;
};
