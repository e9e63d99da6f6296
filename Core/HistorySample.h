#pragma once

#include "Core/Date.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// One point of the memory history: when, how much memory was in use, the
// pressure level and the footprint of the heaviest applications.
struct HistorySample {
    Date t;
    quint64 used = 0;
    // The level's raw value (1, 2, 4), not its position. Kept as read: a
    // stored number that names no level is the reader's concern.
    qint64 pressure = 1;
    QHash<QString, quint64> apps; // history key to footprint in bytes

    // {"t": seconds since 2001 (number), "used": int, "pressure": int,
    //  "apps": {key: int}}; decoding needs all four keys.
    QJsonObject toJson() const;
    static std::optional<HistorySample> fromJson(const QJsonValue &json);

    friend bool operator==(const HistorySample &, const HistorySample &) = default;
};

size_t qHash(const HistorySample &sample, size_t seed = 0) noexcept;

} // namespace Core
