#include "PassBuilders.h"

#include "Core/Date.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "ModelBuilders.h"

#include <utility>

Pass passOf(Snapshot snapshot, QList<Core::ListeningPort> ports, QHash<quint16, Core::PortHealth> health)
{
    Pass pass;
    pass.snapshot = std::move(snapshot);
    pass.readings.put(ListeningPorts{std::move(ports), std::move(health)});
    return pass;
}

void setLatestListeners(PassFeed &feed, QList<Core::ProcessSample> processes, QList<Core::ListeningPort> ports,
                        QHash<quint16, Core::PortHealth> health)
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.processes = std::move(processes);
    feed.setLatest(passOf(std::move(s), std::move(ports), std::move(health)));
}

namespace ModelBuilders {

Pass passWith(int groups, int orphans, const QList<quint16> &ports)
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
