/*
 * Filters process samples down to those that look abandoned and labels each with its launcher.
 * Cheap checks on parent, owner and name rule a process out first; its location, working folder or
 * toolchain then has to rule it in. The survivors are sorted by footprint.
 */
#include "Core/OrphanDetector.h"

#include "Core/Launcher.h"
#include "Core/Text.h"
#include "Core/Toolchain.h"

#include <algorithm>

namespace Core::OrphanDetector {

namespace {

const QStringList &systemPrefixes()
{
    static const QStringList list{"/System/", "/usr/libexec/", "/Library/Apple/", "/usr/sbin/", "/sbin/", "/usr/bin/"};
    return list;
}

// Shells, agents and multiplexers are meant to outlive their terminal.
const QSet<QString> &neverOrphanNames()
{
    static const QSet<QString> set{"ssh-agent", "gpg-agent", "launchd", "zsh",  "bash",
                                   "fish",      "sh",        "login",   "tmux", "screen"};
    return set;
}

bool startsWithAny(const QString &text, const QStringList &prefixes)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return text.startsWith(p); });
}

bool worksInUserFiles(const ProcessSample &p, const QStringList &projectRoots, const QString &home)
{
    // An unknown working folder proves nothing, so only the toolchain test can still pick the
    // process.
    if (!p.cwd)
        return false;
    const QString &cwd = *p.cwd;
    // Project roots are tested first, so a root inside the home Library folder still counts, while
    // other folders there do not.
    return startsWithAny(cwd, projectRoots) ||
           (cwd.startsWith(home) && !cwd.startsWith(home + QStringLiteral("/Library")));
}

bool isOrphan(const ProcessSample &p, quint32 uid, const QSet<qint32> &launchdPIDs, const QStringList &projectRoots,
              const QString &home, const QSet<qint32> &reaperPIDs)
{
    // A process must have been adopted by a reaper, belong to the given user, not be a service
    // manager job and have no bundle path.
    if (!reaperPIDs.contains(p.ppid) || p.uid != uid || launchdPIDs.contains(p.pid) || p.bundlePath())
        return false;
    // Only the file name is compared, so a shell is spared wherever it is installed.
    if (neverOrphanNames().contains(Text::lastPathComponent(p.path)))
        return false;
    // A developer tool is an orphan wherever it lives; anything else only
    // outside the system's folders, and when it was working in the user's
    // own files. The costlier tool test comes last.
    if (!startsWithAny(p.path, systemPrefixes()) && worksInUserFiles(p, projectRoots, home))
        return true;
    // Reached also by programs under the system prefixes, so a developer tool in /usr/bin/ can
    // still be reported.
    return Toolchain::matches(p.path, p.arguments);
}

} // namespace

QList<Orphan> detect(const QList<ProcessSample> &samples, quint32 uid, const QSet<qint32> &launchdPIDs,
                     const QStringList &projectRoots, const QString &home, const QSet<qint32> &reaperPIDs)
{
    QList<Orphan> orphans;
    for (const ProcessSample &p : samples) {
        if (isOrphan(p, uid, launchdPIDs, projectRoots, home, reaperPIDs))
            orphans.append(Orphan{p, Launcher::describe(p.environment)});
    }
    // A missing footprint counts as 0, so such processes end up last, in input order among
    // themselves.
    std::stable_sort(orphans.begin(), orphans.end(), [](const Orphan &a, const Orphan &b) {
        return a.process.footprint.value_or(0) > b.process.footprint.value_or(0);
    });
    return orphans;
}

} // namespace Core::OrphanDetector
