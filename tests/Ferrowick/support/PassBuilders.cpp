/*
 * Turns a described machine into a snapshot, and into a whole pass when port readings go with it.
 * The setters come down to two feed calls: one hands over snapshot and readings together, the
 * other the snapshot alone.
 */
#include "PassBuilders.h"

#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"

#include <utility>

namespace {

Snapshot snapshotOf(const Machine &machine)
{
    // Starting from the empty snapshot of the machine's time leaves whatever is not copied below
    // at its empty value.
    Snapshot s = Snapshot::empty(machine.time);
    s.tick = machine.tick;
    s.memory = machine.memory;
    s.groups = machine.groups;
    s.orphans = machine.orphans;
    s.processes = machine.processes;
    s.unknownFootprint = machine.unknownFootprint;
    return s;
}

} // namespace

Pass passOf(const Machine &machine, QList<Core::ListeningPort> ports, QHash<quint16, Core::PortHealth> health)
{
    Pass pass;
    pass.snapshot = snapshotOf(machine);
    pass.readings.put(ListeningPorts{std::move(ports), std::move(health)});
    return pass;
}

void setLatest(PassFeed &feed, const Machine &machine, QList<Core::ListeningPort> ports,
               QHash<quint16, Core::PortHealth> health)
{
    feed.setLatest(passOf(machine, std::move(ports), std::move(health)));
}

void setMachine(PassFeed &feed, const Machine &machine) { feed.setSnapshot(snapshotOf(machine)); }

void setLatestListeners(PassFeed &feed, QList<Core::ProcessSample> processes, QList<Core::ListeningPort> ports,
                        QHash<quint16, Core::PortHealth> health)
{
    // Its defaults supply the current time, tick 0 and zero memory.
    Machine machine;
    machine.processes = std::move(processes);
    setLatest(feed, machine, std::move(ports), std::move(health));
}
