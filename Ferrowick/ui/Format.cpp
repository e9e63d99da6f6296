/*
 * Turns raw figures into short display strings. Doubles are bounded before they become integers,
 * because converting one that is out of range is undefined in C++.
 */
#include "Ferrowick/ui/Format.h"

#include "Core/ByteCount.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString percentString(double fraction)
{
    const double scaled = std::round(fraction * 100); // std::round goes away from zero at halves
    // Callers pass finite fractions; anything else must still not overflow.
    const double bounded = std::isfinite(scaled) ? std::clamp(scaled, -1e15, 1e15) : 0.0;
    return QString::number(qint64(bounded)) + u'%';
}

QString gigabyteString(quint64 bytes) { return QString::asprintf("%.1f GB", double(bytes) / 1073741824.0); }

QString byteString(quint64 bytes) { return Core::ByteCount::memory(bytes); }

QString rateString(double bytesPerSecond)
{
    quint64 bytes = 0;
    if (std::isfinite(bytesPerSecond) && bytesPerSecond > 0) {
        // As a double, the largest qint64 rounds up to 2^63, so the test needs >= to catch that
        // value as well.
        constexpr double top = double(std::numeric_limits<qint64>::max());
        bytes = bytesPerSecond >= top ? quint64(std::numeric_limits<qint64>::max()) : quint64(bytesPerSecond);
    }
    return Core::ByteCount::binaryKBtoGB(bytes) + QStringLiteral("/s");
}

QString ageString(Core::Date date, Core::Date now)
{
    const double seconds = std::trunc(now.timeIntervalSince(date));
    // Keep absurd dates inside the integer range instead of overflowing.
    const qint64 s = std::isfinite(seconds) ? qint64(std::clamp(seconds, -1e15, 1e15)) : 0;
    // Smaller units are cut off, not rounded, so an age never reads as more than has passed: 7199
    // seconds give "1h 59m".
    if (s <= 59)
        return QString::number(s) + u's';
    if (s <= 3599)
        return QString::number(s / 60) + u'm';
    if (s <= 86399)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
}
