#include "Ferrowick/features/projects/ProjectsSource.h"

#include "Ferrowick/features/projects/ProjectRunner.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/ProjectFolders.h"
#include "Platform/proc/RunContainment.h"

ProjectsSource::ProjectsSource(ProjectsStore &store) : store_(store) {}

ProjectsSource::~ProjectsSource() = default;

QList<PartType> ProjectsSource::produces() const { return partTypes<ProjectFolders, ProjectTrees>(); }

QList<PartType> ProjectsSource::reads() const { return partTypes<ListeningPorts>(); }

void ProjectsSource::prepare()
{
    roots_ = store_.roots();
    running_.clear();
    const auto containments = store_.runner().containments();
    for (auto it = store_.pids().cbegin(); it != store_.pids().cend(); ++it)
        running_.insert(it.key(), Run{*it, containments.value(it.key())});
}

void ProjectsSource::read(PassWork &work)
{
    work.put(ProjectFolders{roots_});
    if (running_.isEmpty() || !work.fresh<ListeningPorts>())
        return;
    ProjectTrees trees;
    for (auto it = running_.cbegin(); it != running_.cend(); ++it) {
        QSet<qint32> tree{it->pid};
        if (it->containment)
            for (qint32 pid : it->containment->processes())
                tree.insert(pid);
        trees.trees.insert(it.key(), tree);
    }
    work.put(std::move(trees));
}
