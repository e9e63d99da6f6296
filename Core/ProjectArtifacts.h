#pragma once

#include "Core/Date.h"
#include "Core/FileAccess.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace Core {

// A folder of a project that a build or a package install can recreate.
struct ProjectArtifact {
    QString path;     // absolute
    QString relative; // below the project folder, joined with "/"

    const QString &id() const { return path; }
    QString name() const;

    friend bool operator==(const ProjectArtifact &, const ProjectArtifact &) = default;
};

size_t qHash(const ProjectArtifact &a, size_t seed = 0) noexcept;

// Finds a project's rebuildable folders and when its own files last changed.
// Both walk the disk on the caller's thread and report no errors.
namespace ProjectArtifacts {

// Folder names that count as build artifacts (exact, case-sensitive).
const QSet<QString> &names();

// The artifact folders at most `maxDepth` levels below `cwd`, depth first in
// plain name order. Generic names (dist, build, ...) count only beside a
// project marker file. Artifact folders are never entered; symbolic links
// are never reported or entered.
QList<ProjectArtifact> find(const QString &cwd, int maxDepth, const FileAccess &fm);

// The newest modification time of the project's own files, looking at no more
// than `limit` entries; artifact and skipped folders are passed over.
std::optional<Date> lastTouched(const QString &cwd, qint64 limit, const FileAccess &fm);

} // namespace ProjectArtifacts

} // namespace Core
