/*
 * Examines a project folder in two ways: find() recurses to collect rebuildable folders, and
 * lastTouched() runs through an enumeration for the newest file date. Both use names() together
 * with the folders ProjectDetector skips to decide where not to descend, so a change to either set
 * affects both results.
 */
#include "Core/ProjectArtifacts.h"

#include "Core/ProjectDetector.h"
#include "Core/Text.h"

namespace Core {

QString ProjectArtifact::name() const { return Text::lastPathComponent(path); }

size_t qHash(const ProjectArtifact &a, size_t seed) noexcept { return qHashMulti(seed, a.path, a.relative); }

namespace ProjectArtifacts {

namespace {

// Names that are artifacts only in a folder that is a project itself.
const QSet<QString> &ambiguousNames()
{
    // Each of these is also in names(), which walk() tests first; a name added only here would
    // have no effect.
    static const QSet<QString> names{QStringLiteral("target"), QStringLiteral("dist"), QStringLiteral("build"),
                                     QStringLiteral("coverage"), QStringLiteral("venv")};
    return names;
}

// Only the entry's name is compared, with exact case, so "makefile" does not count.
const QSet<QString> &projectMarkers()
{
    static const QSet<QString> names{
        QStringLiteral("package.json"),  QStringLiteral("Cargo.toml"),       QStringLiteral("pom.xml"),
        QStringLiteral("build.gradle"),  QStringLiteral("build.gradle.kts"), QStringLiteral("pyproject.toml"),
        QStringLiteral("setup.py"),      QStringLiteral("requirements.txt"), QStringLiteral("CMakeLists.txt"),
        QStringLiteral("Makefile"),      QStringLiteral("Package.swift"),    QStringLiteral("go.mod"),
        QStringLiteral("composer.json"),
    };
    return names;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The depth is the level of the entries being examined and starts at 1 for those directly in the
// project folder. A maxDepth of 1 therefore looks at direct children only, and 0 lists nothing.
void walk(const FileAccess &fm, const QString &dir, const QString &relative, int depth, int maxDepth,
          QList<ProjectArtifact> &found)
{
    if (depth > maxDepth)
        return;
    auto listed = fm.contentsOfDirectory(dir);
    if (!listed)
        return;
    QStringList entries = *listed;
    Text::plainSort(entries);

    // The marker must be known before the main loop, because "build" sorts ahead of
    // "package.json". It holds for this folder alone: a package.json here admits "dist" beside it,
    // but not "lib/dist" unless lib has a marker of its own.
    bool hasMarker = false;
    for (const QString &name : entries)
        hasMarker = hasMarker || projectMarkers().contains(name);

    for (const QString &name : entries) {
        const QString full = childPath(dir, name);
        bool isDirectory = false;
        if (!fm.fileExists(full, &isDirectory) || !isDirectory || fm.isSymbolicLink(full))
            continue;
        const QString rel = relative.isEmpty() ? name : relative + u'/' + name;
        if (names().contains(name)) {
            if (!ambiguousNames().contains(name) || hasMarker)
                found << ProjectArtifact{full, rel};
            // This also covers a generic name without a marker: the folder is neither reported nor
            // entered.
            continue;
        }
        // This test has to follow the artifact test, since names such as ".next" and
        // "node_modules" would otherwise be dropped here unreported.
        if (name.startsWith(u'.') || ProjectDetector::skipped().contains(name))
            continue;
        walk(fm, full, rel, depth + 1, maxDepth, found);
    }
}

} // namespace

const QSet<QString> &names()
{
    static const QSet<QString> set{
        QStringLiteral("node_modules"), QStringLiteral(".next"),         QStringLiteral(".nuxt"),
        QStringLiteral(".svelte-kit"),  QStringLiteral(".turbo"),        QStringLiteral(".parcel-cache"),
        QStringLiteral("target"),       QStringLiteral(".build"),        QStringLiteral("DerivedData"),
        QStringLiteral("Pods"),         QStringLiteral(".venv"),         QStringLiteral("venv"),
        QStringLiteral("__pycache__"),  QStringLiteral(".pytest_cache"), QStringLiteral(".mypy_cache"),
        QStringLiteral(".gradle"),      QStringLiteral("coverage"),      QStringLiteral("dist"),
        QStringLiteral("build"),
    };
    return set;
}

QList<ProjectArtifact> find(const QString &cwd, int maxDepth, const FileAccess &fm)
{
    QList<ProjectArtifact> found;
    walk(fm, cwd, QString(), 1, maxDepth, found);
    return found;
}

std::optional<Date> lastTouched(const QString &cwd, qint64 limit, const FileAccess &fm)
{
    auto entries = fm.enumerator(cwd);
    if (!entries)
        return std::nullopt;
    std::optional<Date> newest;
    qint64 examined = 0;
    // A negative limit becomes 0. The loop stops on equality while counting up from 0, so a
    // negative cap would never be reached.
    const qint64 cap = std::max<qint64>(limit, 0);
    while (auto entry = entries->next()) {
        // Folders count towards the limit as well as files. With a limit of 3, the fourth entry
        // ends the loop and the newest date among the first three is returned.
        if (examined == cap)
            return newest;
        ++examined;
        if (entry->isDirectory) {
            // A folder's own date changes whenever an entry is added or
            // removed, so only files count.
            if (names().contains(entry->name) || ProjectDetector::skipped().contains(entry->name))
                entries->skipDescendants();
            continue;
        }
        // A file without a readable date uses up one of the examined entries but leaves the result
        // alone; if no file has a date, the result is nothing.
        if (entry->modified && (!newest || *entry->modified > *newest))
            newest = entry->modified;
    }
    return newest;
}

} // namespace ProjectArtifacts

} // namespace Core
