#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Core/ProcessSample.h"

#include <QList>

// The machine as one sampler pass saw it: its memory, its processes and
// what they make of it (app groups, orphans). What every page, the tray
// menu and the widget read; the features' own readings come with it in the
// pass (Pass).
struct Snapshot {
    qint64 tick = 0;
    Core::Date time;
    Core::MemoryStats memory = Core::MemoryStats::zero;
    QList<Core::AppGroup> groups;
    QList<Core::Orphan> orphans;
    QList<Core::ProcessSample> processes;
    quint64 unknownFootprint = 0;

    // The value before the first pass completes.
    static Snapshot empty(Core::Date now)
    {
        Snapshot s;
        s.time = now;
        return s;
    }

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};
