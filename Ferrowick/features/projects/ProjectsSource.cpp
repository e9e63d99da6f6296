/*
 * Supplies passes from a snapshot of the store instead of the store itself. take() builds a new
 * snapshot on the store's thread at each change and swaps it in under the lock; read() picks up
 * the latest one and works on it without locking.
 */
#include "Ferrowick/features/projects/ProjectsSource.h"

#include "Ferrowick/features/projects/ProjectRunner.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/ProjectFolders.h"
#include "Platform/proc/RunContainment.h"

ProjectsSource::ProjectsSource(ProjectsStore &store) : store_(store)
{
    // The first snapshot is made here, since the signals report later changes only.
    take();
    for (const auto signal :
         {&ProjectsStore::rootsChanged, &ProjectsStore::pidsChanged, &ProjectsStore::runningChanged})
        connections_.append(QObject::connect(&store_, signal, &store_, [this] { take(); }));
}

ProjectsSource::~ProjectsSource()
{
    for (const QMetaObject::Connection &connection : std::as_const(connections_))
        QObject::disconnect(connection);
}

QList<PartType> ProjectsSource::produces() const { return partTypes<ProjectFolders, ProjectTrees>(); }

QList<PartType> ProjectsSource::reads() const { return partTypes<ListeningPorts>(); }

void ProjectsSource::take()
{
    auto taken = std::make_shared<Taken>();
    taken->roots = store_.roots();
    // A run's containment is the runner's before its pid is the store's, and
    // until after the pid is gone.
    const auto containments = store_.runner().containments();
    for (auto it = store_.pids().cbegin(); it != store_.pids().cend(); ++it)
        taken->running.insert(it.key(), Run{*it, containments.value(it.key())});
    std::lock_guard lock(mutex_);
    taken_ = std::move(taken);
}

std::shared_ptr<const ProjectsSource::Taken> ProjectsSource::latest() const
{
    std::lock_guard lock(mutex_);
    return taken_;
}

void ProjectsSource::read(PassWork &work)
{
    const std::shared_ptr<const Taken> taken = latest();
    work.put(ProjectFolders{taken->roots});
    // The folders are already put by now, so leaving here skips the trees only.
    if (taken->running.isEmpty() || !work.fresh<ListeningPorts>())
        return;
    ProjectTrees trees;
    for (auto it = taken->running.cbegin(); it != taken->running.cend(); ++it) {
        // A shell with pid 500 whose containment lists 500, 501 and 502 gives the set {500, 501,
        // 502}.
        QSet<qint32> tree{it->pid};
        if (it->containment)
            for (qint32 pid : it->containment->processes())
                tree.insert(pid);
        trees.trees.insert(it.key(), tree);
    }
    work.put(std::move(trees));
}
