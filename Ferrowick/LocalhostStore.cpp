/*
 * Joins a snapshot's listening ports with owner names, health results and container names into
 * display rows. Two lookups by pid are built first, so that each port finds its owner without
 * another walk through groups and processes.
 */
#include "Ferrowick/LocalhostStore.h"

#include "Ferrowick/Snapshot.h"

#include <algorithm>

LocalhostStore::LocalhostStore(QObject *parent) : QObject(parent) {}

void LocalhostStore::setShowSystem(bool value)
{
    // Setting the current value again emits nothing, so listeners hear only real changes.
    if (value == showSystem_)
        return;
    showSystem_ = value;
    emit showSystemChanged();
}

QList<PortRow> LocalhostStore::rows(const Snapshot &snapshot, const QHash<QString, QSet<qint32>> &,
                                    const QHash<quint16, QString> &hostPortMap) const
{
    QHash<qint32, QString> ownerByPid;
    for (const Core::AppGroup &g : snapshot.groups) {
        for (qint32 pid : g.pids)
            ownerByPid.insert(pid, g.name);
    }
    QHash<qint32, QString> processNames;
    for (const Core::ProcessSample &p : snapshot.processes)
        processNames.insert(p.pid, p.name);

    QList<PortRow> result;
    result.reserve(snapshot.ports.size());
    for (const Core::ListeningPort &port : snapshot.ports) {
        PortRow row;
        row.port = port;
        // The app group's name wins over the process's own; a pid found in neither leaves the name
        // empty.
        row.ownerName = ownerByPid.value(port.pid, processNames.value(port.pid));
        row.health = snapshot.health.value(port.port, Core::PortHealth::unknown());
        if (hostPortMap.contains(port.port))
            row.container = hostPortMap.value(port.port);
        result << row;
    }
    // Stable, so sockets sharing a port keep their snapshot order.
    std::stable_sort(result.begin(), result.end(),
                     [](const PortRow &a, const PortRow &b) { return a.port.port < b.port.port; });
    return result;
}
