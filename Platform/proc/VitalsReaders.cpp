/*
 * Answers single questions about the machine's state, keeping no readings between calls. The
 * processor, GPU, disk, network, thermal, uptime and load figures are passed on to a Files built
 * for the one call, while volume capacity comes from statvfs. The battery is worked out here:
 * batteryInfo picks the supply and learns whether outside power is online, then readBattery
 * derives the figures, falling back from one set of sysfs files to another where a driver lacks
 * the first.
 */
#include "Platform/proc/VitalsReaders.h"

#include "Platform/base/Numbers.h"
#include "Platform/files/FolderNames.h"
#include "Platform/files/WholeFile.h"
#include "Platform/proc/VitalsFiles.h"

#include <QFile>

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

namespace Platform::VitalsReaders {

namespace {

constexpr qsizetype kMaxFileSize = 4 * 1024 * 1024;

// Reads a procfs or sysfs file whole (their reported size means nothing).
std::optional<QByteArray> readFile(const QString &path) { return WholeFile::read(path, kMaxFileSize); }

// The trim drops the trailing newline, without which comparisons such as status == "Charging"
// would fail.
std::optional<QByteArray> readValue(const QString &path)
{
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    return data->trimmed();
}

std::optional<qint64> readInteger(const QString &path)
{
    const auto text = readValue(path);
    if (!text)
        return std::nullopt;
    return parseNumber<qint64>(*text);
}

// --- power supplies -------------------------------------------------------

struct Supply {
    // Each value is read when asked for, so two figures of one battery may come from slightly
    // different moments.
    QString folder;
    std::optional<QByteArray> value(const char *file) const { return readValue(folder + u'/' + QLatin1String(file)); }
    std::optional<qint64> integer(const char *file) const { return readInteger(folder + u'/' + QLatin1String(file)); }
    // A supply without a scope file compares unequal and so counts as the machine's own.
    bool isDevice() const { return value("scope") == QByteArrayLiteral("Device"); }
};

// sysfs figures are whatever the driver writes: products are taken in 128
// bits so that no value near the 64-bit limits can overflow them.
qint64 saturated(__int128 v)
{
    return qint64(std::clamp<__int128>(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

std::optional<qint64> ratioPercent(std::optional<qint64> part, std::optional<qint64> whole)
{
    if (!part || !whole || *whole <= 0 || *part < 0)
        return std::nullopt;
    // Rounds down: 199 of 200 gives 99. A battery holding more than its nominal full, such as 52
    // of 50, gives 100.
    return std::min<qint64>(saturated(__int128(*part) * 100 / *whole), 100);
}

// energy_* (µWh) when the driver has them, else charge_* (µAh); `power_now`
// and `current_now` pair with them. Some drivers sign the rate by direction.
std::optional<qint64> minutesToEmpty(const Supply &battery)
{
    const auto ofPair = [&](const char *amount, const char *rate) -> std::optional<qint64> {
        const auto now = battery.integer(amount);
        const auto r = battery.integer(rate);
        if (!now || !r || *r == 0 || *now <= 0)
            return std::nullopt;
        // Widened before the negation, since the lowest 64-bit value has no positive counterpart
        // in 64 bits.
        const __int128 magnitude = *r < 0 ? -__int128(*r) : __int128(*r);
        // 30000000 µWh drained at 15000000 µW lasts 30000000 * 60 / 15000000 = 120 minutes.
        const qint64 minutes = saturated(__int128(*now) * 60 / magnitude);
        // Under a minute rounds down to 0 and counts as no answer, which for the energy pair means
        // that the charge pair is tried next.
        return minutes > 0 ? std::optional<qint64>(minutes) : std::nullopt;
    };
    if (auto m = ofPair("energy_now", "power_now"))
        return m;
    return ofPair("charge_now", "current_now");
}

BatteryReading readBattery(const Supply &battery, std::optional<bool> mainsOnline)
{
    BatteryReading r;
    const QByteArray status = battery.value("status").value_or(QByteArray());
    if (const auto capacity = battery.integer("capacity"))
        r.percent = std::clamp<qint64>(*capacity, 0, 100);
    else if (const auto p = ratioPercent(battery.integer("energy_now"), battery.integer("energy_full")))
        r.percent = *p;
    else if (const auto p = ratioPercent(battery.integer("charge_now"), battery.integer("charge_full")))
        r.percent = *p;
    // An exact match: "Full" and "Not charging" leave this false, though the battery may still be
    // on AC.
    r.charging = status == "Charging";
    // Without any mains or USB supply to ask, a battery that is not
    // discharging is being fed from somewhere.
    r.onAC = mainsOnline.value_or(!status.isEmpty() && status != "Discharging");
    if (status == "Discharging")
        r.minutesRemaining = minutesToEmpty(battery);
    if (const auto cycles = battery.integer("cycle_count"); cycles && *cycles >= 0)
        r.cycleCount = cycles;
    r.healthPercent = ratioPercent(battery.integer("energy_full"), battery.integer("energy_full_design"));
    if (!r.healthPercent)
        r.healthPercent = ratioPercent(battery.integer("charge_full"), battery.integer("charge_full_design"));
    // sysfs gives tenths of a degree: 315 is 31.5 °C.
    if (const auto tenths = battery.integer("temp"))
        r.temperatureC = double(*tenths) / 10.0;
    return r;
}

} // namespace

// Each figure is one read of a fresh set of held files: one reader, one
// way of reading.
QList<CoreTicks> cpuTicks(const QString &procRoot) { return Files(procRoot, {}).cpuTicks(); }

// The root this figure does not use is left empty. The new object's read counter is at 0, so the
// cards are listed.
std::optional<double> gpuUtilization(const QString &sysRoot) { return Files({}, sysRoot).gpuUtilization(); }

std::optional<DiskBytes> diskByteCounters(const QString &procRoot, const QString &sysRoot)
{
    return Files(procRoot, sysRoot).diskByteCounters();
}

VolumeCapacity rootVolumeCapacity(const QString &path)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return {};
    // Block counts are in units of f_frsize; f_bsize stands in when that is 0.
    const quint64 unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return {quint64(vfs.f_bavail) * unit, quint64(vfs.f_blocks) * unit};
}

const QStringList &excludedInterfacePrefixes()
{
    static const QStringList prefixes = {QStringLiteral("lo"),   QStringLiteral("gif"),   QStringLiteral("stf"),
                                         QStringLiteral("utun"), QStringLiteral("ipsec"), QStringLiteral("bridge")};
    return prefixes;
}

InterfaceBytes interfaceByteCounters(const QString &procRoot, const QString &sysRoot)
{
    return Files(procRoot, sysRoot).interfaceByteCounters();
}

std::optional<BatteryReading> batteryInfo(const QString &sysRoot)
{
    const QString folder = sysRoot + QStringLiteral("/class/power_supply");
    QStringList names = FolderNames::list(folder);
    FolderNames::sortByNumber(names);
    std::optional<Supply> battery;
    // Absent means that no mains or USB supply was seen, false that some were but none is online;
    // readBattery goes by the battery's status in the absent case alone.
    std::optional<bool> mainsOnline;
    for (const QString &name : names) {
        const Supply supply{folder + u'/' + name};
        if (supply.isDevice())
            continue;
        const QByteArray type = supply.value("type").value_or(QByteArray());
        if (type == "Battery") {
            // A missing present file counts as present. The loop goes on after the first battery,
            // as the mains supply may sort after it.
            if (!battery && supply.integer("present").value_or(1) != 0)
                battery = supply;
        } else if (type == "Mains" || type == "USB") {
            mainsOnline = mainsOnline.value_or(false) || supply.integer("online").value_or(0) == 1;
        }
    }
    if (!battery)
        return std::nullopt;
    return readBattery(*battery, mainsOnline);
}

std::optional<int> thermalState(const QString &sysRoot) { return Files({}, sysRoot).thermalState(); }

double uptime(const QString &procRoot) { return Files(procRoot, {}).uptime(); }

double loadAverage(const QString &procRoot) { return Files(procRoot, {}).loadAverage(); }

} // namespace Platform::VitalsReaders
