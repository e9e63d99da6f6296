#include "PassBuilders.h"

#include "Core/Date.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"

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
