#include "Platform/proc/VitalsReaders.h"

#include "Platform/base/KernelText.h"
#include "Platform/base/Numbers.h"
#include "Platform/files/WholeFile.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

namespace Platform::VitalsReaders {

namespace {

constexpr qsizetype kMaxFileSize = 4 * 1024 * 1024;
constexpr int kMaxTripPoints = 64;

// Reads a procfs or sysfs file whole (their reported size means nothing).
std::optional<QByteArray> readFile(const QString &path) { return WholeFile::read(path, kMaxFileSize); }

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

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Entry names of a folder, "." and ".." left out.
QStringList entries(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name = e->d_name;
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

// "card2" before "card10": the text before the trailing number, then the number.
void sortByNumber(QStringList &names)
{
    const auto split = [](const QString &n) {
        qsizetype i = n.size();
        while (i > 0 && n.at(i - 1).isDigit())
            --i;
        return std::pair(n.left(i), i < n.size() ? n.mid(i).toULongLong() : 0ull);
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto ka = split(a);
        const auto kb = split(b);
        return ka != kb ? ka < kb : a < b;
    });
}

// The n-th field of a line as a counter; 0 when missing or malformed.
quint64 unsignedField(QByteArrayView line, int n)
{
    return parseNumber<quint64>(KernelText::field(line, n)).value_or(0);
}

bool hasFields(QByteArrayView line, int count) { return !KernelText::field(line, count - 1).isEmpty(); }

double firstNumber(const QString &path)
{
    const auto text = readValue(path);
    if (!text || text->isEmpty())
        return 0;
    bool ok = false;
    const double v = KernelText::field(*text, 0).toByteArray().toDouble(&ok);
    return ok ? v : 0;
}

bool isWholeDisk(const QString &name)
{
    static const QStringList excluded = {QStringLiteral("loop"), QStringLiteral("ram"), QStringLiteral("zram"),
                                         QStringLiteral("dm-"), QStringLiteral("md")};
    return std::none_of(excluded.begin(), excluded.end(), [&](const QString &p) { return name.startsWith(p); });
}

// --- power supplies -------------------------------------------------------

struct Supply {
    QString folder;
    std::optional<QByteArray> value(const char *file) const { return readValue(folder + u'/' + QLatin1String(file)); }
    std::optional<qint64> integer(const char *file) const { return readInteger(folder + u'/' + QLatin1String(file)); }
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
        const __int128 magnitude = *r < 0 ? -__int128(*r) : __int128(*r);
        const qint64 minutes = saturated(__int128(*now) * 60 / magnitude);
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
    if (const auto tenths = battery.integer("temp"))
        r.temperatureC = double(*tenths) / 10.0;
    return r;
}

// --- thermal ---------------------------------------------------------------

int tripLevel(const QByteArray &type)
{
    if (type == "critical")
        return 3;
    if (type == "hot")
        return 2;
    if (type == "passive")
        return 1;
    return 0;
}

int zoneLevel(const QString &zone)
{
    const auto temp = readInteger(zone + QStringLiteral("/temp"));
    if (!temp)
        return 0;
    int level = 0;
    for (int i = 0; i < kMaxTripPoints; ++i) {
        const QString prefix = zone + QStringLiteral("/trip_point_%1_").arg(i);
        const auto type = readValue(prefix + QStringLiteral("type"));
        if (!type)
            break;
        const auto tripTemp = readInteger(prefix + QStringLiteral("temp"));
        // A trip at or below 0 m°C is a disabled one.
        if (tripTemp && *tripTemp > 0 && *temp >= *tripTemp)
            level = std::max(level, tripLevel(*type));
    }
    return level;
}

} // namespace

QList<CoreTicks> cpuTicks(const QString &procRoot)
{
    QList<CoreTicks> cores;
    const auto data = readFile(procRoot + QStringLiteral("/stat"));
    if (!data)
        return cores;
    KernelText::forEachLine(*data, [&](QByteArrayView line) {
        // "cpu0 …", not the "cpu " total.
        if (!line.startsWith("cpu") || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line.at(3))) ||
            !hasFields(line, 5))
            return true;
        // user nice system idle iowait irq softirq steal (guest time is already in user and nice)
        CoreTicks t;
        t.user = unsignedField(line, 1);
        t.nice = unsignedField(line, 2);
        t.system = unsignedField(line, 3) + unsignedField(line, 6) + unsignedField(line, 7) + unsignedField(line, 8);
        t.idle = unsignedField(line, 4) + unsignedField(line, 5);
        cores << t;
        return true;
    });
    return cores;
}

std::optional<double> gpuUtilization(const QString &sysRoot)
{
    const QString drm = sysRoot + QStringLiteral("/class/drm");
    QStringList cards;
    for (const QString &name : entries(drm)) {
        // card0, card1, …; connectors such as card0-eDP-1 are not cards
        if (name.startsWith(QStringLiteral("card")) && name.size() > 4 &&
            std::all_of(name.begin() + 4, name.end(), [](QChar c) { return c.isDigit(); }))
            cards << name;
    }
    sortByNumber(cards);
    for (const QString &card : cards) {
        if (const auto busy = readInteger(drm + u'/' + card + QStringLiteral("/device/gpu_busy_percent"));
            busy && *busy >= 0)
            return std::min(double(*busy) / 100.0, 1.0);
    }
    return std::nullopt;
}

std::optional<DiskBytes> diskByteCounters(const QString &procRoot, const QString &sysRoot)
{
    QSet<QString> disks;
    for (const QString &name : entries(sysRoot + QStringLiteral("/block"))) {
        if (isWholeDisk(name))
            disks.insert(name);
    }
    const auto data = readFile(procRoot + QStringLiteral("/diskstats"));
    if (disks.isEmpty() || !data)
        return std::nullopt;
    // major minor name reads merged sectors-read ms writes merged sectors-written …
    // Sectors here are always 512 bytes, whatever the device's own size.
    DiskBytes total;
    bool any = false;
    KernelText::forEachLine(*data, [&](QByteArrayView line) {
        if (!hasFields(line, 10) || !disks.contains(QFile::decodeName(KernelText::field(line, 2).toByteArray())))
            return true;
        total.read += unsignedField(line, 5) * 512u;
        total.written += unsignedField(line, 9) * 512u;
        any = true;
        return true;
    });
    return any ? std::optional<DiskBytes>(total) : std::nullopt;
}

VolumeCapacity rootVolumeCapacity(const QString &path)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return {};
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
    InterfaceBytes counters;
    const auto data = readFile(procRoot + QStringLiteral("/net/dev"));
    if (!data)
        return counters;
    const QString netClass = sysRoot + QStringLiteral("/class/net/");
    KernelText::forEachLine(*data, [&](QByteArrayView line) {
        // "  eth0: rx-bytes packets errs drop fifo frame compressed multicast tx-bytes …"
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return true;
        const QString name = QFile::decodeName(KernelText::trimmed(line.first(colon)).toByteArray());
        if (name.isEmpty() || name.contains(u'/'))
            return true;
        const auto &excluded = excludedInterfacePrefixes();
        if (std::any_of(excluded.begin(), excluded.end(), [&](const QString &p) { return name.startsWith(p); }))
            return true;
        const QByteArrayView counts = line.sliced(colon + 1);
        if (!hasFields(counts, 9) || !exists(netClass + name + QStringLiteral("/device")))
            return true;
        counters.received.insert(name, unsignedField(counts, 0));
        counters.sent.insert(name, unsignedField(counts, 8));
        return true;
    });
    return counters;
}

std::optional<BatteryReading> batteryInfo(const QString &sysRoot)
{
    const QString folder = sysRoot + QStringLiteral("/class/power_supply");
    QStringList names = entries(folder);
    sortByNumber(names);
    std::optional<Supply> battery;
    std::optional<bool> mainsOnline;
    for (const QString &name : names) {
        const Supply supply{folder + u'/' + name};
        if (supply.isDevice())
            continue;
        const QByteArray type = supply.value("type").value_or(QByteArray());
        if (type == "Battery") {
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

int thermalState(const QString &sysRoot)
{
    const QString folder = sysRoot + QStringLiteral("/class/thermal");
    int worst = 0;
    for (const QString &name : entries(folder)) {
        if (name.startsWith(QStringLiteral("thermal_zone")))
            worst = std::max(worst, zoneLevel(folder + u'/' + name));
    }
    return worst;
}

double uptime(const QString &procRoot) { return firstNumber(procRoot + QStringLiteral("/uptime")); }

double loadAverage(const QString &procRoot) { return firstNumber(procRoot + QStringLiteral("/loadavg")); }

} // namespace Platform::VitalsReaders
