/*
 * Turns procfs and sysfs text into processor, GPU, disk, network, thermal, uptime and load figures
 * for a caller that asks again and again. Each figure reads a held file into the shared buffer_
 * and picks its fields from there, so what is needed from buffer_ must be taken before the next
 * held file is read. Cards, whole disks, physical interfaces and thermal zones are kept between
 * calls, and are refreshed by a read counter or by a change in the names the kernel lists.
 */
#include "Platform/proc/VitalsFiles.h"

#include "Platform/base/KernelText.h"
#include "Platform/base/Numbers.h"
#include "Platform/files/FolderNames.h"
#include "Platform/files/WholeFile.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace Platform::VitalsReaders {

namespace {

constexpr int kMaxTripPoints = 64;
using Shape = HeldFile::Shape;

// True on the first read and on every `Files::relistReads`-th one after.
bool due(int &reads)
{
    // The counter starts at 0, so a new owner lists on its first read; it then wraps, giving true
    // again at read relistReads + 1. It advances on each call, so a figure must ask once per read.
    const bool now = reads == 0;
    reads = (reads + 1) % Files::relistReads;
    return now;
}

std::optional<qint64> integerIn(const QByteArray &text) { return parseNumber<qint64>(QByteArrayView(text).trimmed()); }

std::optional<qint64> readInteger(const QString &path)
{
    const auto text = WholeFile::read(path);
    return text ? integerIn(*text) : std::nullopt;
}

bool exists(const QString &path)
{
    // lstat looks at the entry itself, so a device link counts even when its target cannot be
    // reached.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The n-th field of a line as a counter; 0 when missing or malformed.
quint64 unsignedField(QByteArrayView line, int n)
{
    return parseNumber<quint64>(KernelText::field(line, n)).value_or(0);
}

bool hasFields(QByteArrayView line, int count) { return !KernelText::field(line, count - 1).isEmpty(); }

bool isWholeDisk(const QString &name)
{
    static const QStringList excluded = {QStringLiteral("loop"), QStringLiteral("ram"), QStringLiteral("zram"),
                                         QStringLiteral("dm-"), QStringLiteral("md")};
    return std::none_of(excluded.begin(), excluded.end(), [&](const QString &p) { return name.startsWith(p); });
}

int tripLevel(QByteArrayView type)
{
    if (type == "critical")
        return 3;
    if (type == "hot")
        return 2;
    if (type == "passive")
        return 1;
    return 0;
}

// "card0", "card1", …; connectors such as card0-eDP-1 are not cards.
bool isCard(const QString &name)
{
    // The length test is needed because all_of is true for an empty range: a bare "card" would
    // pass.
    return name.startsWith(QStringLiteral("card")) && name.size() > 4 &&
           std::all_of(name.begin() + 4, name.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// The paths are built from proc_, so proc_ must stay declared ahead of the held files in the
// class: members are initialised in declaration order.
Files::Files(QString procRoot, QString sysRoot)
    : proc_(std::move(procRoot)), sys_(std::move(sysRoot)), stat_(proc_ + QStringLiteral("/stat"), Shape::record),
      uptime_(proc_ + QStringLiteral("/uptime"), Shape::record),
      loadavg_(proc_ + QStringLiteral("/loadavg"), Shape::record),
      diskstats_(proc_ + QStringLiteral("/diskstats"), Shape::records),
      netDev_(proc_ + QStringLiteral("/net/dev"), Shape::records)
{
}

QList<CoreTicks> Files::cpuTicks()
{
    QList<CoreTicks> cores;
    if (!stat_.read(buffer_))
        return cores;
    KernelText::forEachLine(buffer_, [&](QByteArrayView line) {
        // "cpu0 …", not the "cpu " total.
        if (!line.startsWith("cpu") || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line.at(3))) ||
            !hasFields(line, 5))
            return true;
        // user nice system idle iowait irq softirq steal (guest time is already in user and nice)
        CoreTicks t;
        t.user = unsignedField(line, 1);
        t.nice = unsignedField(line, 2);
        // For "cpu0 10 1 5 80 4 1 2 3" system is 5+1+2+3 = 11 and idle is 80+4 = 84. A line that
        // stops after idle still counts, with the missing fields as 0.
        t.system = unsignedField(line, 3) + unsignedField(line, 6) + unsignedField(line, 7) + unsignedField(line, 8);
        t.idle = unsignedField(line, 4) + unsignedField(line, 5);
        cores << t;
        return true;
    });
    return cores;
}

std::optional<double> Files::gpuUtilization()
{
    if (due(cardReads_)) {
        cards_.clear();
        const QString drm = sys_ + QStringLiteral("/class/drm");
        QStringList names = FolderNames::list(drm);
        FolderNames::sortByNumber(names);
        for (const QString &name : names) {
            if (isCard(name))
                cards_ << drm + u'/' + name + QStringLiteral("/device/gpu_busy_percent");
        }
        // A new listing also chooses anew, so a lower-numbered card that has begun to report takes
        // over from the present one.
        return chooseCard();
    }
    // No card reported at the last choice: the cards are left alone until the next listing instead
    // of being tried on each read.
    if (!cardChosen_)
        return std::nullopt;
    if (const auto busy = cardBusy(chosenFile_))
        return busy;
    // The card stopped reporting: the next one that does counts, as it
    // would for a reader that starts now.
    return chooseCard();
}

std::optional<double> Files::cardBusy(HeldFile &file)
{
    if (!file.read(buffer_))
        return std::nullopt;
    const auto busy = integerIn(buffer_);
    if (!busy || *busy < 0)
        return std::nullopt;
    return std::min(double(*busy) / 100.0, 1.0);
}

std::optional<double> Files::chooseCard()
{
    // The old file is taken out first, so that a round in which no card reports leaves nothing
    // chosen. If its path is met again below, the held file is moved back instead of being made
    // anew.
    HeldFile previous = std::exchange(chosenFile_, HeldFile());
    cardChosen_ = false;
    for (const QString &path : cards_) {
        HeldFile file =
            previous.path() == QFile::encodeName(path) ? std::move(previous) : HeldFile(path, Shape::record);
        if (const auto busy = cardBusy(file)) {
            chosenFile_ = std::move(file);
            cardChosen_ = true;
            return busy;
        }
    }
    return std::nullopt;
}

std::optional<DiskBytes> Files::diskByteCounters()
{
    if (!diskstats_.read(buffer_))
        return std::nullopt;
    // The whole disks change only with the devices, and every block device
    // has its line here: the names tell when to list them again.
    scratchNames_.truncate(0);
    KernelText::forEachLine(buffer_, [&](QByteArrayView line) {
        // The space keeps names apart, so that different lists cannot join into the same text.
        scratchNames_.append(KernelText::field(line, 2)).append(' ');
        return true;
    });
    // A change of order counts too. diskNames_ starts empty, so the first read that names a device
    // lists the disks.
    if (scratchNames_ != diskNames_) {
        std::swap(scratchNames_, diskNames_);
        listDisks();
    }
    if (wholeDisks_.isEmpty())
        return std::nullopt;
    // major minor name reads merged sectors-read ms writes merged sectors-written …
    // Sectors here are always 512 bytes, whatever the device's own size.
    DiskBytes total;
    bool any = false;
    KernelText::forEachLine(buffer_, [&](QByteArrayView line) {
        const QByteArrayView name = KernelText::field(line, 2);
        // A partition such as sda1 has a line here as well but no entry of its own in the block
        // folder, so its bytes, already within those of sda, are not added twice. fromRawData
        // borrows the name from buffer_ without a copy, which is enough for a lookup.
        if (!hasFields(line, 10) || !wholeDisks_.contains(QByteArray::fromRawData(name.data(), name.size())))
            return true;
        total.read += unsignedField(line, 5) * 512u;
        total.written += unsignedField(line, 9) * 512u;
        // Tells a counted disk whose counters are still 0 from no disk counted at all.
        any = true;
        return true;
    });
    return any ? std::optional<DiskBytes>(total) : std::nullopt;
}

void Files::listDisks()
{
    wholeDisks_.clear();
    for (const QString &name : FolderNames::list(sys_ + QStringLiteral("/block"))) {
        if (isWholeDisk(name))
            wholeDisks_.insert(QFile::encodeName(name));
    }
}

InterfaceBytes Files::interfaceByteCounters()
{
    InterfaceBytes counters;
    if (!netDev_.read(buffer_))
        return counters;
    ++netReads_;
    KernelText::forEachLine(buffer_, [&](QByteArrayView line) {
        // "  eth0: rx-bytes packets errs drop fifo frame compressed multicast tx-bytes …"
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return true;
        const QString name = QFile::decodeName(KernelText::trimmed(line.first(colon)).toByteArray());
        // The name becomes one component of a sysfs path, where a slash would lead to another
        // entry.
        if (name.isEmpty() || name.contains(u'/'))
            return true;
        const auto &excluded = excludedInterfacePrefixes();
        if (std::any_of(excluded.begin(), excluded.end(), [&](const QString &p) { return name.startsWith(p); }))
            return true;
        // Cutting at the colon fixes the columns, received bytes at 0 and sent bytes at 8, even
        // where a count follows the colon without a space.
        const QByteArrayView counts = line.sliced(colon + 1);
        if (!hasFields(counts, 9) || !physical(name))
            return true;
        counters.received.insert(name, unsignedField(counts, 0));
        counters.sent.insert(name, unsignedField(counts, 8));
        return true;
    });
    // A name that comes back may be another device.
    interfaces_.removeIf([this](QHash<QString, Interface>::iterator it) { return it->seen != netReads_; });
    return counters;
}

bool Files::physical(const QString &name)
{
    auto it = interfaces_.find(name);
    if (it == interfaces_.end())
        it =
            interfaces_.insert(name, {exists(sys_ + QStringLiteral("/class/net/") + name + QStringLiteral("/device"))});
    // Marked on a kept entry too, or the sweep at the end of interfaceByteCounters would drop it
    // and sysfs would be asked again.
    it->seen = netReads_;
    return it->physical;
}

std::optional<int> Files::thermalState()
{
    if (due(zoneReads_))
        listZones();
    std::optional<int> worst;
    for (Zone &zone : zones_) {
        if (!zone.temp.read(buffer_))
            continue;
        const auto temp = integerIn(buffer_);
        if (!temp)
            continue;
        // One readable temperature is enough to answer 0, even in a zone without trips; with none
        // read the result stays absent.
        worst = worst.value_or(0);
        for (const Trip &trip : zone.trips) {
            // With passive at 85000 and critical at 100000, a reading of 90000 gives 1. A
            // temperature equal to the trip has reached it.
            if (*temp >= trip.temp)
                worst = std::max(*worst, trip.level);
        }
    }
    return worst;
}

// Trip points in order until the first one missing; only those that raise
// the level are kept.
QList<Files::Trip> Files::tripsOf(const QString &zone)
{
    QList<Trip> trips;
    for (int i = 0; i < kMaxTripPoints; ++i) {
        const QString prefix = zone + QStringLiteral("/trip_point_%1_").arg(i);
        const auto type = WholeFile::read(prefix + QStringLiteral("type"));
        if (!type)
            break;
        const int level = tripLevel(QByteArrayView(*type).trimmed());
        const auto temp = readInteger(prefix + QStringLiteral("temp"));
        // A trip at or below 0 m°C is a disabled one.
        if (level > 0 && temp && *temp > 0)
            trips << Trip{level, *temp};
    }
    return trips;
}

void Files::listZones()
{
    // A zone still listed keeps its open temperature file.
    const auto held = [this](const QString &path) -> HeldFile {
        const QByteArray encoded = QFile::encodeName(path);
        for (Zone &zone : zones_) {
            if (zone.temp.path() == encoded)
                return std::move(zone.temp);
        }
        return HeldFile(path, Shape::record);
    };
    // Built aside, because held() takes files out of zones_ while the new list grows; zones no
    // longer listed go with the old vector at the end.
    std::vector<Zone> zones;
    const QString folder = sys_ + QStringLiteral("/class/thermal");
    for (const QString &name : FolderNames::list(folder)) {
        if (!name.startsWith(QStringLiteral("thermal_zone")))
            continue;
        const QString zone = folder + u'/' + name;
        zones.push_back(Zone{held(zone + QStringLiteral("/temp")), tripsOf(zone)});
    }
    zones_ = std::move(zones);
}

double Files::uptime() { return firstNumber(uptime_); }

double Files::loadAverage() { return firstNumber(loadavg_); }

double Files::firstNumber(HeldFile &file)
{
    if (!file.read(buffer_))
        return 0;
    const QByteArrayView text = QByteArrayView(buffer_).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const double v = KernelText::field(text, 0).toByteArray().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace Platform::VitalsReaders
