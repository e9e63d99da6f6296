#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"

#include <QHash>
#include <QList>

// One sampler pass: what every page, the tray menu and the widget read.
struct Snapshot {
    qint64 tick = 0;
    Core::Date time;
    Core::MemoryStats memory = Core::MemoryStats::zero;
    QList<Core::AppGroup> groups;
    QList<Core::Orphan> orphans;
    QList<Core::ProcessSample> processes;
    quint64 unknownFootprint = 0;
    QList<Core::ListeningPort> ports;
    QHash<quint16, Core::PortHealth> health;

    // The value before the first pass completes.
    static Snapshot empty(Core::Date now)
    {
        Snapshot s;
        s.time = now;
        return s;
    }

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};
