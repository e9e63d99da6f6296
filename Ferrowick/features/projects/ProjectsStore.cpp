#include "Ferrowick/features/projects/ProjectsStore.h"

#include "Platform/UserDefaults.h"

ProjectsStore::ProjectsStore(QObject *parent) : QObject(parent)
{
    roots_ = Platform::UserDefaults::standard().stringListValue(QStringLiteral("projectRoots")).value_or(QStringList{});
}

void ProjectsStore::refreshPidTrees()
{
    // Only projects this store started have trees, and it runs none: the
    // trees stay empty.
    QHash<QString, QSet<qint32>> trees;
    if (trees != pidTrees_) {
        pidTrees_ = trees;
        emit pidTreesChanged();
    }
}

void ProjectsStore::stopAll()
{
}
