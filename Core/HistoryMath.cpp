#include "Core/HistoryMath.h"

#include <cmath>
#include <limits>
#include <optional>

namespace Core::HistoryMath {

namespace {

// The bucket number, truncated toward zero. A width so small (or a date so
// odd) that the number leaves the 64-bit range is clamped to its ends.
qint64 bucketIndex(double offset, double bucket)
{
    const double q = std::trunc(offset / bucket);
    if (std::isnan(q))
        return 0;
    if (q >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (q < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(q);
}

} // namespace

QList<Point> downsample(const QList<Point> &series, double bucket)
{
    if (!(bucket > 0) || series.isEmpty())
        return series;

    const Date start = series.first().first;
    QList<Point> out;
    std::optional<qint64> lastIndex;
    for (const auto &[date, value] : series) {
        const qint64 index = bucketIndex(date.timeIntervalSince(start), bucket);
        if (lastIndex == index) {
            if (value > out.last().second)
                out.last().second = value;
        } else {
            out.append({start.addingTimeInterval(double(index) * bucket), value});
            lastIndex = index;
        }
    }
    return out;
}

} // namespace Core::HistoryMath
