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

class PassFeed;
struct Pass;

// Passes built by hand, for the tests that build their own. They are made
// out of line, so a test that describes a machine builds against neither the
// pass's type nor the snapshot's.

// A machine as one pass saw it, as a test describes it: what it leaves out is
// empty.
struct Machine {
    Core::Date time = Core::Date::now();
    qint64 tick = 0;
    Core::MemoryStats memory = Core::MemoryStats::zero;
    QList<Core::AppGroup> groups;
    QList<Core::Orphan> orphans;
    QList<Core::ProcessSample> processes;
    quint64 unknownFootprint = 0;
};

// A pass that saw `machine`, whose listening ports, and what answers on
// each, are the ones given.
Pass passOf(const Machine &machine, QList<Core::ListeningPort> ports = {},
            QHash<quint16, Core::PortHealth> health = {});

// Makes the feed's latest pass one that saw `machine`, listening on `ports`,
// each port answering as `health` says; no handler runs.
void setLatest(PassFeed &feed, const Machine &machine, QList<Core::ListeningPort> ports = {},
               QHash<quint16, Core::PortHealth> health = {});

// Makes the feed's latest pass one that saw `machine`, keeping the readings
// it had; no handler runs.
void setMachine(PassFeed &feed, const Machine &machine);

// Makes the feed's latest pass one that saw only `processes`, listening on
// `ports`, each port answering as `health` says; no handler runs.
void setLatestListeners(PassFeed &feed, QList<Core::ProcessSample> processes, QList<Core::ListeningPort> ports = {},
                        QHash<quint16, Core::PortHealth> health = {});
