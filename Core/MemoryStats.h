#pragma once

#include "Core/PressureLevel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>
#include <optional>

namespace Core {

// System memory figures in bytes, as shown everywhere in the application.
struct MemoryStats {
    quint64 total = 0;
    quint64 used = 0;
    quint64 appMemory = 0;
    quint64 wired = 0;
    quint64 compressed = 0;
    quint64 cachedFiles = 0;
    quint64 swapUsed = 0;
    PressureLevel pressure = PressureLevel::normal;

    // Before the first sample, and when the kernel cannot be read. The total
    // is 1 so that shares of it never divide by zero.
    static const MemoryStats zero;

    double fractionUsed() const;
    quint64 free() const;

    // Keys are the field names; figures are integers, pressure its raw value.
    // Decoding needs all eight keys with values of the right kind.
    QJsonObject toJson() const;
    static std::optional<MemoryStats> fromJson(const QJsonValue &json);

    friend bool operator==(const MemoryStats &, const MemoryStats &) = default;
};

inline constexpr MemoryStats MemoryStats::zero{1, 0, 0, 0, 0, 0, 0, PressureLevel::normal};

} // namespace Core
