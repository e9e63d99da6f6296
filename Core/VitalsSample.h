#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <compare>
#include <optional>

namespace Core {

// The platform's thermal state. The underlying value is the raw value.
// Thermal states are not ordered, so comparisons other than equality are
// refused.
enum class ThermalLevel { nominal = 0, fair = 1, serious = 2, critical = 3 };

bool operator<(ThermalLevel, ThermalLevel) = delete;
bool operator>(ThermalLevel, ThermalLevel) = delete;
bool operator<=(ThermalLevel, ThermalLevel) = delete;
bool operator>=(ThermalLevel, ThermalLevel) = delete;
std::strong_ordering operator<=>(ThermalLevel, ThermalLevel) = delete;

inline constexpr std::array<ThermalLevel, 4> allThermalLevels{ThermalLevel::nominal, ThermalLevel::fair,
                                                              ThermalLevel::serious, ThermalLevel::critical};

int rawValue(ThermalLevel level);
QString label(ThermalLevel level);
// Only 0 to 3 name a state.
std::optional<ThermalLevel> thermalLevelFromRawValue(qint64 raw);

// The internal battery.
struct BatteryInfo {
    BatteryInfo(qint64 percent, bool charging, bool onAC, std::optional<qint64> minutesRemaining = std::nullopt,
                std::optional<qint64> cycleCount = std::nullopt, std::optional<qint64> healthPercent = std::nullopt,
                std::optional<double> temperatureC = std::nullopt)
        : percent(percent), charging(charging), onAC(onAC), minutesRemaining(minutesRemaining), cycleCount(cycleCount),
          healthPercent(healthPercent), temperatureC(temperatureC)
    {
    }

    qint64 percent;
    bool charging;
    bool onAC;
    std::optional<qint64> minutesRemaining;
    std::optional<qint64> cycleCount;
    std::optional<qint64> healthPercent; // full-charge against design capacity, at most 100
    std::optional<double> temperatureC;

    friend bool operator==(const BatteryInfo &, const BatteryInfo &) = default;
};

size_t qHash(const BatteryInfo &battery, size_t seed = 0) noexcept;

// Everything the vitals probe reads in one pass. Default-constructed it is
// the probe's starting point and the store's value before the first pass.
struct VitalsSample {
    // Overall busy fraction, 0 to 1; none until a second reading gives an
    // interval to measure it over.
    std::optional<double> cpu;
    QList<double> perCore; // busy fraction per processor, kernel order
    std::optional<double> gpu;
    double diskReadPerSec = 0;
    double diskWritePerSec = 0;
    quint64 diskFree = 0;
    quint64 diskTotal = 0;
    double netInPerSec = 0;
    double netOutPerSec = 0;
    std::optional<BatteryInfo> battery;
    std::optional<ThermalLevel> thermal; // none on a machine without thermal sensors
    double uptime = 0;                   // seconds since boot
    double loadAverage = 0;              // one minute

    friend bool operator==(const VitalsSample &, const VitalsSample &) = default;
};

size_t qHash(const VitalsSample &sample, size_t seed = 0) noexcept;

} // namespace Core
