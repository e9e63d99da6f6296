/*
 * Writes byte counts as text by dividing down to a fitting unit, rounding and trimming zeros. The
 * public functions share one formatter and differ in base, unit range and how they treat zero.
 */
#include "Core/ByteCount.h"

#include <cmath>

namespace Core::ByteCount {

namespace {

const char *const kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};

QString number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Only text with a decimal point is trimmed, so a whole number such as 100 keeps its zeros.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString format(quint64 bytes, double base, int firstUnit, int lastUnit)
{
    int unit = 0;
    double value = double(bytes);
    // Units below firstUnit are passed whatever the value, so binaryKBtoGB(100) divides once and
    // shows "0 KB".
    while (unit < lastUnit && (unit < firstUnit || value >= base)) {
        value /= base;
        ++unit;
    }
    // Rounding may carry into the next unit (1023.99 KB shows as 1 MB).
    const int decimals = unit <= 1 ? 0 : (unit == 2 ? 1 : 2);
    const double shown = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    // file(999600) is 999.6 KB, which rounds to 1000 without decimals, so it is divided again and
    // shown as "1 MB". In lastUnit the figure simply grows past the base.
    if (shown >= base && unit < lastUnit) {
        value = shown / base;
        ++unit;
        return number(value, unit <= 1 ? 0 : (unit == 2 ? 1 : 2)) + u' ' + QLatin1String(kUnits[unit]);
    }
    if (unit == 0)
        return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    return number(value, decimals) + u' ' + QLatin1String(kUnits[unit]);
}

} // namespace

QString memory(quint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 KB");
    return format(bytes, 1024.0, 0, 6);
}

QString binaryKBtoGB(quint64 bytes) { return format(bytes, 1024.0, 1, 3); }

QString file(quint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 KB");
    return format(bytes, 1000.0, 0, 6);
}

} // namespace Core::ByteCount
