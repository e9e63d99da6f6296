#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/Snapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// Passes and snapshots built by hand, for the tests that build their own.

// A pass of `snapshot` whose listening ports, and what answers on each, are
// the ones given.
inline Pass passOf(Snapshot snapshot, QList<Core::ListeningPort> ports = {},
                   QHash<quint16, Core::PortHealth> health = {})
{
    Pass pass;
    pass.snapshot = std::move(snapshot);
    pass.readings.put(ListeningPorts{std::move(ports), std::move(health)});
    return pass;
}

// Records for snapshots built by hand.
namespace ModelBuilders {

inline Core::AppGroup group(const QString &name, quint64 footprint, qint32 leader = 0, Core::Date start = {})
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/") + name;
    g.name = name;
    g.footprint = footprint;
    g.leaderPID = leader;
    g.pids = {leader};
    g.startTime = start;
    return g;
}

inline Core::Orphan orphan(qint32 pid, Core::Date start = {})
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = QStringLiteral("node");
    o.process.startTime = start;
    o.leftBy = QStringLiteral("Terminal");
    return o;
}

inline Core::MemoryStats memory(quint64 used, quint64 total, Core::PressureLevel pressure = Core::PressureLevel::normal,
                                quint64 swap = 0)
{
    Core::MemoryStats m;
    m.total = total;
    m.used = used;
    m.swapUsed = swap;
    m.pressure = pressure;
    return m;
}

// 6 of 16 GiB used, `groups` app groups heaviest first ("app0" at
// groups × 300 MB), `orphans` orphans, and a healthy server process
// "server<port>" listening on each port.
inline Pass passWith(int groups, int orphans, const QList<quint16> &ports)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.memory = memory(6 * GiB, 16 * GiB);
    for (int i = 0; i < groups; ++i)
        s.groups << group(QStringLiteral("app%1").arg(i), quint64(groups - i) * 300'000'000ull, 5000 + i);
    for (int i = 0; i < orphans; ++i)
        s.orphans << orphan(6000 + i);
    ListeningPorts listening;
    for (quint16 port : ports) {
        Core::ProcessSample p;
        p.pid = 7000 + port;
        p.name = QStringLiteral("server%1").arg(port);
        s.processes << p;
        listening.ports << Core::ListeningPort{port, p.pid, true, false};
        listening.health.insert(port, Core::PortHealth::healthy(200));
    }
    return passOf(std::move(s), listening.ports, listening.health);
}

} // namespace ModelBuilders
