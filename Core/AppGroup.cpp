/*
 * Derives a group's display values from its stored figures: a weight class from the footprint, a
 * shown name, and a member's start time found by position. Weight classes turn into text through
 * one switch, and the way back searches that same switch's results, so the two directions agree.
 */
#include "Core/AppGroup.h"

#include "Core/HashSupport.h"

#include <algorithm>

namespace Core {

AppGroup::Weight AppGroup::weight() const
{
    // Tested from the higher limit down, and both limits are inclusive: exactly 262,144,000 bytes
    // is medium, one byte less is low.
    if (footprint >= highFootprint)
        return Weight::high;
    if (footprint >= mediumFootprint)
        return Weight::medium;
    return Weight::low;
}

QString AppGroup::shownName() const
{
    return distinction.isEmpty() ? name : name + QStringLiteral(" (") + distinction + u')';
}

std::optional<Date> AppGroup::startTimeOf(qint32 pid) const
{
    // `pids` is ascending.
    const auto it = std::lower_bound(pids.cbegin(), pids.cend(), pid);
    if (it == pids.cend() || *it != pid)
        return std::nullopt;
    // The position in pids is also the position in startTimes. That list may be shorter, and then
    // the time counts as not recorded.
    const qsizetype i = it - pids.cbegin();
    if (i >= startTimes.size())
        return std::nullopt;
    return startTimes[i];
}

const QList<AppGroup::Weight> &AppGroup::allWeights()
{
    static const QList<Weight> all{Weight::high, Weight::medium, Weight::low};
    return all;
}

std::optional<AppGroup::Weight> AppGroup::weightFromRawValue(const QString &text)
{
    for (Weight w : allWeights()) {
        if (rawValue(w) == text)
            return w;
    }
    return std::nullopt;
}

QString rawValue(AppGroup::Weight weight)
{
    switch (weight) {
    case AppGroup::Weight::high: return QStringLiteral("high");
    case AppGroup::Weight::medium: return QStringLiteral("medium");
    case AppGroup::Weight::low: return QStringLiteral("low");
    }
    return {};
}

// startTimes and distinction count for equality but are left out here. Groups that differ only in
// those share a hash, which a hash may do.
size_t qHash(const AppGroup &g, size_t seed) noexcept
{
    seed = qHashMulti(seed, g.key, g.name);
    seed = HashSupport::optional(g.bundleID, seed);
    seed = HashSupport::optional(g.bundlePath, seed);
    seed = qHashMulti(seed, g.leaderPID, g.pids, g.footprint, g.cpuPercent + 0.0, g.energyPerSecond + 0.0,
                      g.isApp); // + 0.0 folds -0 into 0
    return qHashMulti(seed, g.startTime.secondsSince1970 + 0.0);
}

} // namespace Core
