#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// Stateless readers of the machine's vital signs from procfs and sysfs. Each
// takes its roots (normally "/proc" and "/sys") so tests can point it at a
// fixture tree. A source that is missing or unreadable gives the "nothing"
// value of its reader (empty, absent, zero, nominal); nothing throws. A
// caller that reads pass after pass keeps a `Files` (VitalsFiles.h) instead.
namespace Platform::VitalsReaders {

// One processor's tick counters since boot, folded into the four states the
// busy-fraction rule uses: busy = user + system + nice, where `system` also
// carries irq, softirq and steal, and `idle` carries iowait.
struct CoreTicks {
    quint64 user = 0;
    quint64 system = 0;
    quint64 idle = 0;
    quint64 nice = 0;
    friend bool operator==(const CoreTicks &, const CoreTicks &) = default;
};

// The `cpuN` lines of <procRoot>/stat in the kernel's order; empty when the
// file cannot be read.
QList<CoreTicks> cpuTicks(const QString &procRoot);

// The first <sysRoot>/class/drm/card*/device/gpu_busy_percent (cards in
// number order) as a fraction, at most 1; absent when no driver reports one.
std::optional<double> gpuUtilization(const QString &sysRoot);

struct DiskBytes {
    quint64 read = 0;
    quint64 written = 0;
    friend bool operator==(const DiskBytes &, const DiskBytes &) = default;
};

// Bytes read and written by all whole disks (the <sysRoot>/block entries
// except loop, ram, zram, dm- and md devices) from <procRoot>/diskstats;
// absent when no such disk is counted.
std::optional<DiskBytes> diskByteCounters(const QString &procRoot, const QString &sysRoot);

struct VolumeCapacity {
    quint64 free = 0; // available to an unprivileged user
    quint64 total = 0;
    friend bool operator==(const VolumeCapacity &, const VolumeCapacity &) = default;
};

// Capacity of the file system holding `path`; (0, 0) when it cannot be asked.
VolumeCapacity rootVolumeCapacity(const QString &path = QStringLiteral("/"));

struct InterfaceBytes {
    QHash<QString, quint64> received;
    QHash<QString, quint64> sent;
    friend bool operator==(const InterfaceBytes &, const InterfaceBytes &) = default;
};

// Interface names that never count, whatever sysfs says about them.
const QStringList &excludedInterfacePrefixes();

// Byte counters of <procRoot>/net/dev for physical interfaces only (those
// with a `device` entry in <sysRoot>/class/net/<name>), minus the excluded
// prefixes; empty maps when unreadable.
InterfaceBytes interfaceByteCounters(const QString &procRoot, const QString &sysRoot);

// The machine's own battery as <sysRoot>/class/power_supply reports it.
struct BatteryReading {
    qint64 percent = 0;
    bool charging = false;
    bool onAC = false;
    std::optional<qint64> minutesRemaining;
    std::optional<qint64> cycleCount;
    std::optional<qint64> healthPercent; // full charge over design, at most 100
    std::optional<double> temperatureC;
    friend bool operator==(const BatteryReading &, const BatteryReading &) = default;
};

// The first supply of type Battery whose scope is not Device (a mouse or a
// headset reports its own battery with scope Device); absent when none.
std::optional<BatteryReading> batteryInfo(const QString &sysRoot);

// Thermal state as the numbers 0 nominal, 1 fair, 2 serious, 3 critical: each
// <sysRoot>/class/thermal/thermal_zone* temperature against its trip points
// (reached critical → 3, hot → 2, passive → 1); the worst zone wins. None
// when no zone has a temperature to read: the machine reports no sensor.
std::optional<int> thermalState(const QString &sysRoot);

// Seconds since boot from <procRoot>/uptime; 0 when unreadable.
double uptime(const QString &procRoot);

// The one-minute load average from <procRoot>/loadavg; 0 when unreadable.
double loadAverage(const QString &procRoot);

} // namespace Platform::VitalsReaders
