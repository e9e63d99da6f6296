#pragma once

#include "Platform/files/Paths.h"

#include <QString>
#include <QStringList>
#include <optional>

// Where each cache of the catalog really lives on Linux, beside the catalog's
// own table (which keeps its home-relative macOS names). A path starts with
// "~/" (the home folder), "$XDG_CACHE_HOME/" or "$XDG_DATA_HOME/" (for the
// tools that follow those variables); a path ending in "/*" names a folder of
// browser profiles. Catalog entries without a row here (Xcode's, the
// simulators', CocoaPods', Safari's) have no Linux location and are not
// offered.
namespace Platform::CacheFolders {

struct Location {
    QStringList paths;
    // Desktop ids of the applications that must not run while the cache is
    // cleaned (native packages, Flatpak and snap forms).
    QStringList desktopIds;
};

std::optional<Location> forCatalogId(const QString &id);

// The absolute form of one path of the table ("/*" kept).
QString absolute(const QString &path, const Paths &paths);

} // namespace Platform::CacheFolders
