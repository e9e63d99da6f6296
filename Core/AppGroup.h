#pragma once

#include "Core/Date.h"

#include <QList>
#include <QString>
#include <optional>

namespace Core {

// One application or tool with all its processes and their summed figures.
struct AppGroup {
    enum class Weight { high, medium, low };

    static constexpr quint64 highFootprint = 1'073'741'824; // 1 GiB
    static constexpr quint64 mediumFootprint = 262'144'000; // 250 MiB

    // The bundle path when one is known, else the leader's executable path;
    // unique within one grouping result.
    QString key;
    QString name;
    std::optional<QString> bundleID;
    std::optional<QString> bundlePath;
    // The process that stands for the group: the application's own where there is one.
    qint32 leaderPID = 0;
    // Every member, ascending.
    QList<qint32> pids;
    quint64 footprint = 0;
    // 100 means one core fully busy.
    double cpuPercent = 0;
    // Nanojoules per second.
    double energyPerSecond = 0;
    bool isApp = false;
    // The leader's start time; quitting checks it so a reused pid is spared.
    Date startTime;
    // The start time of each of `pids`, in the same order, as the pass that
    // made the group saw it: a member is signalled only while it still has it.
    QList<Date> startTimes;
    // What tells the group apart from another of the same name in one
    // grouping result: the end of its folder ("…/12"), or its leader's pid
    // where the folders are the same; empty while its name is its own.
    QString distinction;

    const QString &id() const { return key; }
    // The name the views show: the name, then the distinction in brackets.
    QString shownName() const;

    // Members besides the leader; never negative.
    qsizetype helperCount() const { return pids.isEmpty() ? 0 : pids.size() - 1; }
    // The start time the pass saw for a member; nothing for a pid that is
    // not one, or whose time was not recorded.
    std::optional<Date> startTimeOf(qint32 pid) const;
    Weight weight() const;

    static const QList<Weight> &allWeights();
    static std::optional<Weight> weightFromRawValue(const QString &text);

    friend bool operator==(const AppGroup &, const AppGroup &) = default;
};

QString rawValue(AppGroup::Weight weight);

size_t qHash(const AppGroup &g, size_t seed = 0) noexcept;

} // namespace Core
