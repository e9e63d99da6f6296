#pragma once

#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/Snapshot.h"
#include "ModelBuilders.h"

#include <QHash>
#include <QList>

#include <utility>

// Passes built by hand, for the tests that build their own.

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

namespace ModelBuilders {

// 6 of 16 GiB used, `groups` app groups heaviest first ("app0" at
// groups × 300 MB), `orphans` orphans, and a healthy server process
// "server<port>" listening on each port.
inline Pass passWith(int groups, int orphans, const QList<quint16> &ports)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.memory = memory(6 * GiB, 16 * GiB);
    s.groups = ModelBuilders::groups(groups);
    s.orphans = ModelBuilders::orphans(orphans);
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
