#include "Platform/proc/MemInfo.h"

#include "Platform/base/KernelText.h"
#include "Platform/base/Numbers.h"
#include "Platform/proc/MemInfoFiles.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Platform::MemInfo {

namespace {

// meminfo as name → bytes ("MemTotal:  16000 kB"), only for the names the
// reading uses: it is read on every pass, and most of its lines are not.
QHash<QByteArray, quint64> meminfoFields(QByteArrayView text)
{
    static const QSet<QByteArray> wanted{"MemTotal",     "MemFree",        "MemAvailable", "AnonPages",     "Shmem",
                                         "SUnreclaim",   "KernelStack",    "PageTables",   "SecPageTables", "Zswap",
                                         "Active(file)", "Inactive(file)", "SwapTotal",    "SwapFree"};
    QHash<QByteArray, quint64> fields;
    KernelText::forEachLine(text, [&](QByteArrayView line) {
        const auto e = KernelText::entry(line);
        if (!e || !wanted.contains(QByteArray::fromRawData(e->name.data(), e->name.size())))
            return true;
        if (const auto value = KernelText::size(e->value))
            fields.insert(e->name.toByteArray(), *value); // a copy: the name borrows the text
        return true;
    });
    return fields;
}

} // namespace

std::optional<Psi> parsePsi(QByteArrayView text)
{
    std::optional<double> some, full;
    KernelText::forEachLine(text, [&](QByteArrayView line) {
        const QByteArrayView kind = KernelText::field(line, 0);
        const QByteArrayView average = KernelText::field(line, 1);
        if (!average.startsWith("avg10="))
            return true;
        bool ok = false;
        const double value = average.sliced(6).toByteArray().toDouble(&ok);
        if (ok && kind == "some")
            some = value;
        else if (ok && kind == "full")
            full = value;
        return true;
    });
    if (!some || !full)
        return std::nullopt;
    return Psi{*some, *full};
}

qint32 pressureLevel(quint64 total, std::optional<quint64> available, const std::optional<Psi> &psi)
{
    // Integer comparisons: available / total < 5 % ⇔ available × 100 < total × 5.
    const auto below = [&](quint64 percent) { return available && total > 0 && *available * 100 < total * percent; };
    if ((psi && psi->full >= 10) || below(5))
        return 4;
    if ((psi && psi->some >= 10) || below(15))
        return 2;
    return 1;
}

quint64 zramCompressedBytes(const QString &sysRoot) { return Files({}, sysRoot).zramCompressedBytes(); }

Reading parse(QByteArrayView meminfo, const std::optional<Psi> &psi, quint64 zramCompressed)
{
    const auto fields = meminfoFields(meminfo);
    if (!fields.contains("MemTotal"))
        return {};
    const auto get = [&](const char *name) { return fields.value(name, 0); };

    Reading r;
    r.ok = true;
    r.total = get("MemTotal");
    r.internal = get("AnonPages") + get("Shmem");
    r.purgeable = 0;
    r.compressor = get("Zswap") + zramCompressed;
    r.external = get("Active(file)") + get("Inactive(file)");
    r.free = get("MemFree");
    const quint64 swapTotal = get("SwapTotal");
    const quint64 swapFree = get("SwapFree");
    r.swapUsed = swapTotal > swapFree ? swapTotal - swapFree : 0;
    const auto available = fields.contains("MemAvailable") ? std::optional(get("MemAvailable")) : std::nullopt;
    // In use is what the system itself calls used (MemTotal − MemAvailable):
    // besides the counters named here, the kernel holds memory no line of
    // meminfo names (vmalloc, driver and network buffers). That remainder is
    // counted as wired, which never falls below the kernel memory meminfo
    // does name.
    const quint64 named = get("SUnreclaim") + get("KernelStack") + get("PageTables") + get("SecPageTables");
    r.wired = named;
    if (available && *available < r.total) {
        const quint64 used = r.total - *available;
        const quint64 counted = r.internal + r.compressor;
        if (used > counted)
            r.wired = std::max(named, used - counted);
    }
    r.pressure = pressureLevel(r.total, available, psi);
    return r;
}

// One reading of a fresh set of held files: one reader, one way of reading.
Reading read(const QString &procRoot, const QString &sysRoot) { return Files(procRoot, sysRoot).read(); }

} // namespace Platform::MemInfo
