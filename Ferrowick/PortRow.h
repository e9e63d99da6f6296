#pragma once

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

    QString id() const { return port.id(); }
    friend bool operator==(const PortRow &, const PortRow &) = default;
};
