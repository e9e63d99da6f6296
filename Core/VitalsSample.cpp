/*
 * Keeps the hashes of battery and vitals samples in step with their defaulted equality, and maps
 * thermal states to labels and raw numbers and back. Each hash threads one running value through
 * the fields, every result seeding the next, so both the field order and the values shape the
 * outcome. Doubles go through hashNumber, which keeps equal samples from hashing apart over the
 * sign of a zero.
 */
#include "Core/VitalsSample.h"

#include <QHashFunctions>

namespace Core {

using ::qHash;

namespace {

// Equal doubles must hash alike: adding 0.0 turns -0.0 into 0.0.
size_t hashNumber(double d, size_t seed) { return qHash(d + 0.0, seed); }

// An empty optional hashes 0; a filled one hashes 1 first and seeds its value's hash with that, so
// none and a present 0 take different routes.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    if (!value)
        return qHash(0, seed);
    if constexpr (std::is_floating_point_v<T>)
        return hashNumber(*value, qHash(1, seed));
    else
        return qHash(*value, qHash(1, seed));
}

} // namespace

int rawValue(ThermalLevel level) { return static_cast<int>(level); }

QString label(ThermalLevel level)
{
    switch (level) {
    case ThermalLevel::nominal: return QStringLiteral("Nominal");
    case ThermalLevel::fair: return QStringLiteral("Fair");
    case ThermalLevel::serious: return QStringLiteral("Serious");
    case ThermalLevel::critical: return QStringLiteral("Critical");
    }
    return {};
}

std::optional<ThermalLevel> thermalLevelFromRawValue(qint64 raw)
{
    // Checked on the full 64 bits, before the cast narrows to int: 4294967296 would otherwise wrap
    // to 0 and pass as nominal.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<ThermalLevel>(raw);
}

size_t qHash(const BatteryInfo &b, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, b.percent, b.charging, b.onAC);
    h = hashOptional(b.minutesRemaining, h);
    h = hashOptional(b.cycleCount, h);
    h = hashOptional(b.healthPercent, h);
    return hashOptional(b.temperatureC, h);
}

size_t qHash(const VitalsSample &s, size_t seed) noexcept
{
    size_t h = hashOptional(s.cpu, seed);
    h = qHash(s.perCore.size(), h);
    for (double core : s.perCore)
        h = hashNumber(core, h);
    h = hashOptional(s.gpu, h);
    h = hashNumber(s.diskReadPerSec, h);
    h = hashNumber(s.diskWritePerSec, h);
    h = qHashMulti(h, s.diskFree, s.diskTotal);
    h = hashNumber(s.netInPerSec, h);
    h = hashNumber(s.netOutPerSec, h);
    h = hashOptional(s.battery, h);
    h = hashOptional(s.thermal ? std::optional(rawValue(*s.thermal)) : std::nullopt, h);
    h = hashNumber(s.uptime, h);
    return hashNumber(s.loadAverage, h);
}

} // namespace Core
