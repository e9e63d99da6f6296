#include "Format/Format.h"

#include "Core/ByteCount.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int kMaxDecimals = 20;

// std::to_chars writes what printf writes in the C locale (the exact binary
// value rounded, ties to even) but never reads the process's locale, which
// the application sets from the environment at start.
QString chars(double value, std::optional<int> decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : (value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));
    // The largest finite double has 309 integer digits.
    std::array<char, 320 + kMaxDecimals> buffer{};
    const auto [end, error] =
        decimals ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                 std::clamp(*decimals, 0, kMaxDecimals))
                 : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

} // namespace

QString fixedString(double value, int decimals) { return chars(value, decimals); }

QString plainNumberString(double value) { return chars(value, std::nullopt); }

QString percentString(double fraction)
{
    const double scaled = std::round(fraction * 100); // std::round goes away from zero at halves
    // Callers pass finite fractions; anything else must still not overflow.
    const double bounded = std::isfinite(scaled) ? std::clamp(scaled, -1e15, 1e15) : 0.0;
    return QString::number(qint64(bounded)) + u'%';
}

QString cpuPercentString(double percent, int decimals) { return fixedString(percent, decimals) + u'%'; }

QString gigabyteString(quint64 bytes, int decimals)
{
    return gigabyteValueString(double(bytes) / 1073741824.0, decimals);
}

QString gigabyteValueString(double gigabytes, int decimals)
{
    return fixedString(gigabytes, decimals) + QStringLiteral(" GB");
}

QString byteString(quint64 bytes) { return Core::ByteCount::memory(bytes); }

QString rateString(double bytesPerSecond)
{
    quint64 bytes = 0;
    if (std::isfinite(bytesPerSecond) && bytesPerSecond > 0) {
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
    if (s <= 59)
        return QString::number(s) + u's';
    if (s <= 3599)
        return QString::number(s / 60) + u'm';
    if (s <= 86399)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
}

QString shortTimeFormat(const QLocale &locale)
{
    // Some locales' short form still carries seconds.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

QString shortTimeString(Core::Date date, const QLocale &locale)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date.secondsSince1970 * 1000)));
    return locale.toString(at.time(), shortTimeFormat(locale));
}

QString dayString(Core::Date date, const QLocale &locale)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(date.secondsSince1970 * 1000)).date();
    const bool monthFirst = locale.dateFormat(QLocale::ShortFormat).trimmed().startsWith(u'M');
    return locale.toString(day, monthFirst ? QStringLiteral("MMM d, yyyy") : QStringLiteral("d MMM yyyy"));
}
