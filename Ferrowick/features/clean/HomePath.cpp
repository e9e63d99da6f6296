/*
 * Swaps a leading home folder for a tilde by comparing text alone; nothing is looked up on disk.
 */
#include "Ferrowick/features/clean/HomePath.h"

QString abbreviatingHome(const QString &path, const QString &home)
{
    // With "/" as home, the root itself would otherwise show as "~".
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.size() > home.size() && path[home.size()] == u'/')
        return u'~' + path.mid(home.size());
    return path;
}
