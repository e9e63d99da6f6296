/*
 * Gathers one memory reading from meminfo, the pressure file and the zram devices, using the same
 * held files and two byte buffers on each pass. Without meminfo the result is empty; pressure and
 * zram are extras whose absence leaves the rest standing.
 */
#include "Platform/proc/MemInfoFiles.h"

#include "Platform/base/KernelText.h"
#include "Platform/base/Numbers.h"
#include "Platform/files/FolderNames.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace Platform::MemInfo {

namespace {

using Shape = HeldFile::Shape;

// The zram devices under a block folder, in name order.
QStringList zramDevices(const QString &block)
{
    QStringList devices = FolderNames::list(block);
    devices.removeIf([](const QString &name) { return !name.startsWith(QLatin1String("zram")); });
    devices.sort();
    return devices;
}

} // namespace

Files::Files(const QString &procRoot, const QString &sysRoot)
    : block_(sysRoot + QStringLiteral("/block/")), meminfo_(procRoot + QStringLiteral("/meminfo"), Shape::record),
      pressure_(procRoot + QStringLiteral("/pressure/memory"), Shape::record)
{
}

Reading Files::read()
{
    // Kept apart from `buffer_`, which the pressure and mm_stat reads overwrite before `parse`
    // gets the meminfo text.
    if (!meminfo_.read(meminfoText_))
        return {};
    const auto psi = pressure_.read(buffer_) ? parsePsi(buffer_) : std::nullopt;
    return parse(meminfoText_, psi, zramCompressedBytes());
}

quint64 Files::zramCompressedBytes()
{
    if (zramReads_ == 0)
        listZram();
    // Zero means a listing is due: the first call lists, and the wrap at `relistReads` brings the
    // next. A pass that fails at meminfo does not count.
    zramReads_ = (zramReads_ + 1) % relistReads;
    quint64 sum = 0;
    for (HeldFile &mmStat : zram_) {
        // orig_data_size compr_data_size mem_used_total …
        if (mmStat.read(buffer_))
            sum += parseNumber<quint64>(KernelText::field(QByteArrayView(buffer_).trimmed(), 1)).value_or(0);
    }
    return sum;
}

void Files::listZram()
{
    // A device still listed keeps its open file.
    std::vector<HeldFile> held;
    for (const QString &device : zramDevices(block_)) {
        const QString path = block_ + device + QStringLiteral("/mm_stat");
        const QByteArray encoded = QFile::encodeName(path);
        const auto kept =
            std::find_if(zram_.begin(), zram_.end(), [&](const HeldFile &f) { return f.path() == encoded; });
        // Names in one folder are unique, so no entry is moved from twice; devices no longer
        // listed go with the old vector.
        held.push_back(kept != zram_.end() ? std::move(*kept) : HeldFile(path, Shape::record));
    }
    zram_ = std::move(held);
}

} // namespace Platform::MemInfo
