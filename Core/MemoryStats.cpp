/*
 * Derives the used share and the free bytes from the stored figures, and converts the figures to a
 * JSON object and back. Decoding is all or nothing: a single missing or unacceptable key yields no
 * value. The key names in both directions must therefore change together.
 */
#include "Core/MemoryStats.h"

#include "Core/JsonValue.h"

namespace Core {

double MemoryStats::fractionUsed() const
{
    // A default-constructed value has a total of 0, unlike `zero`, whose total is 1.
    if (total == 0)
        return 0;
    return double(used) / double(total);
}

// Unsigned subtraction would wrap: total 8 and used 10 give 0 here, not a huge figure.
quint64 MemoryStats::free() const { return used > total ? 0 : total - used; }

QJsonObject MemoryStats::toJson() const
{
    return QJsonObject{
        {QStringLiteral("total"), Json::fromUnsigned(total)},
        {QStringLiteral("used"), Json::fromUnsigned(used)},
        {QStringLiteral("appMemory"), Json::fromUnsigned(appMemory)},
        {QStringLiteral("wired"), Json::fromUnsigned(wired)},
        {QStringLiteral("compressed"), Json::fromUnsigned(compressed)},
        {QStringLiteral("cachedFiles"), Json::fromUnsigned(cachedFiles)},
        {QStringLiteral("swapUsed"), Json::fromUnsigned(swapUsed)},
        {QStringLiteral("pressure"), rawValue(pressure)},
    };
}

std::optional<MemoryStats> MemoryStats::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto total = Json::unsignedInteger(o.value(QLatin1String("total")));
    const auto used = Json::unsignedInteger(o.value(QLatin1String("used")));
    const auto appMemory = Json::unsignedInteger(o.value(QLatin1String("appMemory")));
    const auto wired = Json::unsignedInteger(o.value(QLatin1String("wired")));
    const auto compressed = Json::unsignedInteger(o.value(QLatin1String("compressed")));
    const auto cachedFiles = Json::unsignedInteger(o.value(QLatin1String("cachedFiles")));
    const auto swapUsed = Json::unsignedInteger(o.value(QLatin1String("swapUsed")));
    const auto raw = Json::integerAs<qint64>(o.value(QLatin1String("pressure")));
    // The conversion can itself give nothing for a number that is no level, which the check below
    // also catches.
    const auto pressure = raw ? pressureLevelFromRawValue(*raw) : std::nullopt;
    if (!total || !used || !appMemory || !wired || !compressed || !cachedFiles || !swapUsed || !pressure)
        return std::nullopt;
    // Values are matched by position, so they must follow the field order; two swapped byte
    // figures would still compile.
    return MemoryStats{*total, *used, *appMemory, *wired, *compressed, *cachedFiles, *swapUsed, *pressure};
}

} // namespace Core
