/*
 * Measures how long each orphaned process has been around and picks the ones whose time is up. A
 * pass runs keep first, which drops stale clocks and starts new ones, then due, which only reads
 * them; without keep a new orphan has no clock and cannot become due. Both compare the process
 * start time with the clock's, so a reused pid does not inherit the time of its predecessor.
 * Orphans that were dealt with leave through forget.
 */
#include "Ferrowick/features/guard/OrphanClocks.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Ferrowick/features/guard/SessionComponents.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Format/Format.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

const QSet<QString> &OrphanClocks::exempt()
{
    static const QSet<QString> names = [] {
        // A copy, so the names added below stay out of ProcessControl's own set.
        QSet<QString> set = ProcessControl::sparedNames();
        for (const char *name : {"ollama", "nginx", "httpd", "memcached", "etcd", "minio"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

void OrphanClocks::keep(const QList<Core::Orphan> &orphans, Core::Date now)
{
    // The first listing of a pid decides its start time, here and in the insert loop below.
    QHash<qint32, Core::Date> first;
    for (const Core::Orphan &orphan : orphans)
        if (!first.contains(orphan.process.pid))
            first.insert(orphan.process.pid, orphan.process.startTime);
    // Stale clocks must go before new ones are added. If pid 500 started at 10 and is now listed
    // with start 90, its clock is erased here and the loop below gives it a fresh one; otherwise
    // the contains check would keep the old one.
    for (auto it = clocks_.begin(); it != clocks_.end();) {
        const auto found = first.constFind(it.key());
        if (found == first.constEnd() || *found != it->start)
            it = clocks_.erase(it);
        else
            ++it;
    }
    for (const Core::Orphan &orphan : orphans)
        if (!clocks_.contains(orphan.process.pid))
            clocks_.insert(orphan.process.pid, {orphan.process.startTime, now});
}

void OrphanClocks::restart(Core::Date now)
{
    // The start time stays as it is, so due still matches the clock to its process.
    for (auto it = clocks_.begin(); it != clocks_.end(); ++it)
        it->seen = now;
}

QList<Core::Orphan> OrphanClocks::due(const QList<Core::Orphan> &orphans, Core::Date now, qint64 minutes, quint32 uid,
                                      qint32 ownPid) const
{
    // 15 minutes give 900 s: a clock seen at 1000 is due from 1900 on. Zero minutes make a
    // matching clock due at once, so zero does not mean off here.
    const double period = double(minutes) * 60; // at most 86 400 s
    const QSet<QString> &names = exempt();
    QList<Core::Orphan> out;
    QSet<qint32> duePids;
    for (const Core::Orphan &orphan : orphans) {
        const Core::ProcessSample &p = orphan.process;
        // The process name and the executable's file name can differ, and a match of either one
        // spares the process.
        const QString file = p.path.isEmpty() ? QString() : Core::Text::lastPathComponent(p.path);
        if (names.contains(p.name) || (!file.isEmpty() && names.contains(file)))
            continue;
        // Never another user's process, this application or the session's own.
        if (p.uid != uid || p.pid == ownPid || isSessionComponent(p.name) || isSessionComponent(file))
            continue;
        const auto clock = clocks_.constFind(p.pid);
        // A pid listed twice is one process: the first listing holds the clock.
        if (clock == clocks_.constEnd() || clock->start != p.startTime || duePids.contains(p.pid))
            continue;
        if (now.timeIntervalSince(clock->seen) >= period) {
            out.append(orphan);
            duePids.insert(p.pid);
        }
    }
    return out;
}

void OrphanClocks::forget(const QList<Core::Orphan> &orphans)
{
    // If one of these is still an orphan in the next keep, it starts again with a full period.
    for (const Core::Orphan &orphan : orphans)
        clocks_.remove(orphan.process.pid);
}

GuardAlert OrphanClocks::stoppedAlert(int stopped, const QList<Core::Orphan> &due, Core::Date now)
{
    QStringList entries;
    // At most three are named, and first must not be asked for more entries than the list holds.
    for (const Core::Orphan &orphan : due.first(std::min<qsizetype>(3, due.size())))
        entries.append(Core::Toolchain::label(orphan.process) + QStringLiteral(" left by ") + orphan.leftBy);
    const QString title = QStringLiteral("Stopped ") + QString::number(stopped) +
                          (stopped == 1 ? QStringLiteral(" orphan process") : QStringLiteral(" orphan processes"));
    return {QStringLiteral("orphans-") + plainNumberString(now.secondsSince1970), title,
            entries.join(QStringLiteral(", ")), std::nullopt};
}
