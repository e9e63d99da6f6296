/*
 * Builds one synthetic pass and makes it the latest one in the benchmark application's model. The
 * first call of model() does this, and windowState() goes through model(), so the pass is in place
 * whichever is called first. Later calls return the same objects, so state changed by one
 * benchmark is still there for the next.
 */
#pragma once

#include "BenchApp.h"
#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/Orphan.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/WindowState.h"

// The model the palette's benchmarks search: 300 processes (each its own app
// group), 50 listening ports and 5 orphans in the snapshot.
namespace PaletteBenchModel {

inline Pass busySnapshot()
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    const QStringList names{"Firefox", "node", "Visual Studio Code", "python3", "postgres", "Slack",
                            "cargo",   "java", "Docker Desktop",     "vite"};
    for (int i = 0; i < 300; ++i) {
        Core::ProcessSample p;
        p.pid = 1000 + i;
        p.ppid = 1;
        // The index keeps names distinct while ten stems repeat: i = 13 gives "python313".
        p.name = names[i % names.size()] + QString::number(i);
        p.path = QStringLiteral("/usr/lib/app%1/bin/%2").arg(i).arg(p.name);
        // Falls from 600 MiB at i = 0 to 301 MiB at i = 299, so appending already yields
        // descending order.
        p.footprint = quint64(600 - i) << 20;
        s.processes << p;

        Core::AppGroup g;
        g.key = p.path;
        g.name = p.name;
        g.leaderPID = p.pid;
        g.pids = {p.pid};
        g.footprint = *p.footprint; // largest first, as grouping orders them
        s.groups << g;
    }
    ListeningPorts listening;
    for (int i = 0; i < 50; ++i) {
        const quint16 port = quint16(3000 + 7 * i);
        // These pids are those of the first 50 processes, so each port has an owner in the
        // snapshot.
        listening.ports << Core::ListeningPort{port, 1000 + i, i % 2 == 0, false};
        listening.health.insert(port, i % 3 ? Core::PortHealth::healthy(200) : Core::PortHealth::unknown());
    }
    for (int i = 0; i < 5; ++i) {
        Core::Orphan o;
        // Takes indices 0, 7, 14, 21 and 28, which also stay in the process list.
        o.process = s.processes[i * 7];
        s.orphans << o;
    }
    Pass pass;
    pass.snapshot = s;
    pass.readings.put(listening);
    return pass;
}

inline AppModel &model()
{
    static AppModel *m = [] {
        auto *created = benchApp();
        created->passes().setLatest(busySnapshot());
        return created;
    }();
    return *m;
}

// The state of the benchmark's window over that model.
inline WindowState &windowState()
{
    static auto *state = new WindowState(model());
    return *state;
}

} // namespace PaletteBenchModel
