#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace Core {

// The kernel's memory-pressure level. The enumerator's underlying value is
// its position (0, 1, 2), which is what the widget snapshot stores; the
// memory history stores the kernel's own number (`rawValue`: 1, 2, 4).
// Positions and raw values rise together, so the built-in order is severity.
enum class PressureLevel { normal, warning, critical };

inline constexpr std::array<PressureLevel, 3> allPressureLevels{PressureLevel::normal, PressureLevel::warning,
                                                                PressureLevel::critical};

int rawValue(PressureLevel level);
QString label(PressureLevel level);

// Only 1, 2 and 4 name a level.
std::optional<PressureLevel> pressureLevelFromRawValue(qint64 raw);
// The kernel's reading, which may carry values between or beyond the levels.
PressureLevel pressureLevelFromSysctlValue(qint32 value);

} // namespace Core
