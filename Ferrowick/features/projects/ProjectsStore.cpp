#include "Ferrowick/features/projects/ProjectsStore.h"

#include "Platform/UserDefaults.h"

ProjectsStore::ProjectsStore(QObject *parent) : QObject(parent)
{
    roots_ = Platform::UserDefaults::standard().stringListValue(QStringLiteral("projectRoots")).value_or(QStringList{});
}

void ProjectsStore::refreshPidTrees()
{
    // Only projects started here have trees; none is running yet.
    QHash<QString, QSet<qint32>> trees;
    if (trees != pidTrees_) {
        pidTrees_ = trees;
        emit pidTreesChanged();
    }
}

void ProjectsStore::stopAll()
{
}
