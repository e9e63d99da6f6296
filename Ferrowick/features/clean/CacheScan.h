#pragma once

#include "Core/CacheLocation.h"
#include "Ferrowick/features/clean/CacheMeasurement.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/services/Trash.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where the developer and browser caches lie on this machine and what they
// hold. Only the catalog's locations that exist on Linux are offered.
namespace CacheScan {

const QStringList &profileCacheNames();
QList<Core::CacheLocation> offeredLocations();
bool isOffered(const QString &id);
// The existing folders one path of the Linux table stands for.
QStringList expandCachePath(const QString &path, const FileScanner::Places &places);
// The location's cache folders that may be cleaned: each one, with its
// symbolic links resolved, must be one of the places the Linux table names
// for the location and still pass the strict trash policy.
struct CacheRoots {
    QStringList roots;
    QList<Trash::Root> checked; // each of `roots` as it was when it was checked
    QString pointsTo;           // where a folder that leads to no such place resolves; empty when none does
    QString mountedOn;          // a folder another folder is mounted on; empty when none is
};
CacheRoots cacheRoots(const Core::CacheLocation &location, const FileScanner::Places &places);
CacheMeasurement measure(const Core::CacheLocation &location, const FileScanner::Places &places);
// The desktop identifiers of the applications the table says own the location.
QStringList owners(const Core::CacheLocation &location);

} // namespace CacheScan
