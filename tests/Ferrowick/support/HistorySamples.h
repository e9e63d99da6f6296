#pragma once

// Recorded memory history for tests: one sample every few seconds ending at
// a fixed moment.

#include "Core/Date.h"
#include "Core/HistorySample.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace HistorySamples {

inline constexpr double GiB = 1073741824.0;
inline const Core::Date now{1'700'000'000};

// One sample every `step` seconds, ending at `now`, oldest first.
inline QList<Core::HistorySample> samples(int count, double step = 30,
                                          std::function<QHash<QString, quint64>(int)> apps = {},
                                          std::function<quint64(int)> used = {})
{
    QList<Core::HistorySample> out;
    for (int i = 0; i < count; ++i) {
        Core::HistorySample s;
        s.t = now.addingTimeInterval(-step * (count - 1 - i));
        s.used = used ? used(i) : quint64(8 * GiB);
        if (apps)
            s.apps = apps(i);
        out << s;
    }
    return out;
}

} // namespace HistorySamples
