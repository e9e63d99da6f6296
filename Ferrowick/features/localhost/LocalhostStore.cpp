#include "Ferrowick/features/localhost/LocalhostStore.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/model/Snapshot.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

LocalhostStore::LocalhostStore(QObject *parent) : QObject(parent) {}

void LocalhostStore::setShowSystem(bool value)
{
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
    QHash<qint32, const Core::ProcessSample *> processes;
    for (const Core::ProcessSample &p : snapshot.processes)
        processes.insert(p.pid, &p);

    QList<PortRow> result;
    result.reserve(snapshot.ports.size());
    for (const Core::ListeningPort &port : snapshot.ports) {
        if (port.pid == qint32(QCoreApplication::applicationPid()))
            continue; // the application's own listeners (a LAN share) are no server of the user's
        PortRow row;
        row.port = port;
        const Core::ProcessSample *process = processes.value(port.pid);
        row.ownerName = ownerByPid.value(port.pid, process ? process->name : QString());
        if (process)
            row.processStart = process->startTime;
        row.health = snapshot.health.value(port.port, Core::PortHealth::unknown());
        if (hostPortMap.contains(port.port))
            row.container = hostPortMap.value(port.port);
        result << row;
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const PortRow &a, const PortRow &b) { return a.port.port < b.port.port; });
    return result;
}

void LocalhostStore::follow(AppModel &model)
{
    model_ = &model;
    connect(&model, &AppModel::snapshotChanged, this, &LocalhostStore::rebuildRows);
    connect(&model.docker(), &DockerStore::containersChanged, this, &LocalhostStore::rebuildRows);
    connect(&model.projects(), &ProjectsStore::pidTreesChanged, this, &LocalhostStore::rebuildRows);
    rebuildRows();
}

void LocalhostStore::rebuildRows()
{
    QList<PortRow> next = rows(model_->snapshot(), model_->projects().pidTrees(), model_->docker().hostPortMap());
    if (next == currentRows_)
        return;
    currentRows_ = std::move(next);
    emit rowsChanged();
}

namespace {
QString localURL(quint16 port) { return QStringLiteral("http://localhost:") + QString::number(port); }
} // namespace

void LocalhostStore::open(quint16 port) const
{
    QDesktopServices::openUrl(QUrl(localURL(port)));
}

void LocalhostStore::stop(const PortRow &row) const
{
    // A port a running container publishes is stopped through docker: its
    // listener may well be a proxy of the engine's that is not ours to end.
    if (row.container) {
        if (auto *model = qobject_cast<AppModel *>(parent())) {
            DockerStore &docker = model->docker();
            for (const Core::Container &c : docker.containers()) {
                if (c.name == *row.container && c.state == u"running") {
                    docker.act(QStringLiteral("stop"), c);
                    return;
                }
            }
        }
    }
    // Without the listener's start time the snapshot no longer knows that
    // process, and whatever holds its pid now is not ours to end.
    if (row.processStart)
        ProcessControl::killTree(QList<ProcessControl::Target>{{row.port.pid, *row.processStart}}, false);
}

void LocalhostStore::copyURL(const PortRow &row) const
{
    if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(localURL(row.port.port));
    }
}
