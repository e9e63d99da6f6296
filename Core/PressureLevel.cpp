/*
 * Converts pressure levels to numbers and labels, and numbers back to levels in two ways: an exact
 * lookup that can fail, and a threshold reading that accepts every number.
 */
#include "Core/PressureLevel.h"

namespace Core {

int rawValue(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return 1;
    case PressureLevel::warning: return 2;
    case PressureLevel::critical: return 4;
    }
    return 1;
}

QString label(PressureLevel level)
{
    switch (level) {
    case PressureLevel::normal: return QStringLiteral("Normal");
    case PressureLevel::warning: return QStringLiteral("Warning");
    case PressureLevel::critical: return QStringLiteral("Critical");
    }
    return {};
}

std::optional<PressureLevel> pressureLevelFromRawValue(qint64 raw)
{
    // Searching through rawValue keeps both directions in step; 3 matches no level and gives
    // nullopt.
    for (PressureLevel level : allPressureLevels) {
        if (rawValue(level) == raw)
            return level;
    }
    return std::nullopt;
}

PressureLevel pressureLevelFromSysctlValue(qint32 value)
{
    // Checked from the highest down: 5 is critical, 3 is warning, 0 or a negative value is normal.
    if (value >= 4)
        return PressureLevel::critical;
    if (value >= 2)
        return PressureLevel::warning;
    return PressureLevel::normal;
}

} // namespace Core
