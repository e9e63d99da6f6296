#pragma once

#include "Core/CacheLocation.h"

#include <QList>
#include <QString>
#include <QStringList>

// The fixed catalog of caches the cleaner measures and empties, and the test
// that keeps cache cleaning away from user data.
namespace Core::CacheCatalog {

// In measuring and display order. The paths are the catalog's own
// home-relative names; the platform layer maps them to local folders where
// it resolves them.
const QList<CacheLocation> &all();

// Path fragments that mark a path as unsafe to clean.
const QStringList &forbiddenFragments();

// True when the path contains none of the forbidden fragments, compared
// case-insensitively.
bool isSafe(const QString &path);

} // namespace Core::CacheCatalog
