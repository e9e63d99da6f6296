#pragma once

#include "Core/Date.h"

#include <QList>
#include <utility>

namespace Core::HistoryMath {

using Point = std::pair<Date, double>;

// Thins a series in time order to one point per bucket of `bucket` seconds,
// counted from the first point's date: each point is dated at its bucket's
// start and holds the bucket's largest value, so spikes survive. A bucket
// that is not above 0, or an empty series, returns the series unchanged.
QList<Point> downsample(const QList<Point> &series, double bucket);

} // namespace Core::HistoryMath
