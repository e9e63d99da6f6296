#pragma once

#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"

#include <QString>
#include <optional>

// One listening server as the localhost page, the palette, the tray menu and
// the widget show it.
struct PortRow {
    Core::ListeningPort port;
    QString ownerName;
    Core::PortHealth health = Core::PortHealth::unknown();
    std::optional<QString> container;
    // Start of the listening process when the snapshot read it, so acting on
    // an old row never touches a process that took the pid since.
    std::optional<Core::Date> processStart;

    QString id() const { return port.id(); }
    friend bool operator==(const PortRow &, const PortRow &) = default;
};
