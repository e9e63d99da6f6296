/*
 * Fills Core records field by field from a few arguments, leaving the fields it does not set at
 * their type's defaults. The list builders call the single-record ones and count pids up from 5000
 * for groups and from 6000 for orphans, so the two lists share no pid until the groups number more
 * than 1000.
 */
#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"

#include <QList>
#include <QString>
#include <optional>

// Records for snapshots built by hand.
namespace ModelBuilders {

inline Core::AppGroup group(const QString &name, quint64 footprint, qint32 leader = 0, Core::Date start = {})
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/") + name;
    g.name = name;
    g.footprint = footprint;
    g.leaderPID = leader;
    // The leader is the sole member, so leaving it out gives a group holding pid 0, not an empty
    // one.
    g.pids = {leader};
    g.startTime = start;
    return g;
}

// A group filed under `key`, as the history and the guard key them.
inline Core::AppGroup keyedGroup(const QString &key, const QString &name, quint64 footprint,
                                 std::optional<QString> bundleID = std::nullopt)
{
    Core::AppGroup g;
    g.key = key;
    g.name = name;
    g.footprint = footprint;
    g.bundleID = std::move(bundleID);
    return g;
}

inline Core::Orphan orphan(qint32 pid, Core::Date start = {})
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = QStringLiteral("node");
    o.process.startTime = start;
    o.leftBy = QStringLiteral("Terminal");
    return o;
}

// `count` app groups heaviest first, "app0" at count × 300 MB.
inline QList<Core::AppGroup> groups(int count)
{
    QList<Core::AppGroup> out;
    // A count of 3 gives 900, 600 and 300 MB, so the last group never drops to zero; a count of
    // zero or less gives an empty list.
    for (int i = 0; i < count; ++i)
        out << group(QStringLiteral("app%1").arg(i), quint64(count - i) * 300'000'000ull, 5000 + i);
    return out;
}

inline QList<Core::Orphan> orphans(int count)
{
    QList<Core::Orphan> out;
    for (int i = 0; i < count; ++i)
        out << orphan(6000 + i);
    return out;
}

inline Core::MemoryStats memory(quint64 used, quint64 total, Core::PressureLevel pressure = Core::PressureLevel::normal,
                                quint64 swap = 0)
{
    Core::MemoryStats m;
    m.total = total;
    m.used = used;
    m.swapUsed = swap;
    m.pressure = pressure;
    return m;
}

} // namespace ModelBuilders
