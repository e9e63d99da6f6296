/*
 * Scans the snapshot's processes for listening ports, passes the distinct ones to the health
 * check, and puts both results into the pass as one ListeningPorts.
 */
#include "Ferrowick/features/localhost/LocalhostSource.h"

#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Snapshot.h"

#include <QSet>

LocalhostSource::LocalhostSource(const Platform::SystemRoots &machine)
    : LocalhostSource(std::make_unique<PortProbe>(machine), std::make_unique<HealthChecker>())
{
}

LocalhostSource::LocalhostSource(std::unique_ptr<PortProbe> ports, std::unique_ptr<HealthChecker> health)
    : ports_(std::move(ports)), health_(std::move(health))
{
}

LocalhostSource::~LocalhostSource() = default;

QList<PartType> LocalhostSource::produces() const { return partTypes<ListeningPorts>(); }

void LocalhostSource::read(PassWork &work)
{
    ListeningPorts reading;
    reading.ports = ports_->read(work.snapshot().processes);
    // While false, dueAnyway() makes the next pass scan again.
    found_ = !reading.ports.isEmpty();
    // Several sockets can share a port: 3000, 3000, 8080 is checked as 3000, 8080, in scan order.
    QList<quint16> distinct;
    QSet<quint16> seen;
    for (const Core::ListeningPort &p : std::as_const(reading.ports)) {
        if (!seen.contains(p.port)) {
            seen.insert(p.port);
            distinct << p.port;
        }
    }
    reading.health = health_->check(distinct);
    work.put(std::move(reading));
}

void LocalhostSource::abandon() { health_->abandon(); }
