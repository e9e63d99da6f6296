/*
 * Turns running counters into one sample of vital signs. Public readings are queued as jobs on the
 * probe's strand, which keeps the baselines and caches from being used by two threads. A rate is
 * the change since the previous counters divided by the time between them, so a first reading only
 * sets baselines. sample(), read() and cpuLoad() share the processor baseline, so each call starts
 * a new interval for the next.
 */
#include "Ferrowick/features/vitals/VitalsProbe.h"

#include "Core/CounterDelta.h"

#include <QCoroFuture>

namespace {

// A cache is fresh while younger than its lifetime. A reading stamped in the
// future (the wall clock was set back) is not: it would otherwise be reused
// until the clock caught up again.
bool isFresh(Core::Date now, Core::Date stamped, double lifetime)
{
    const double age = now.timeIntervalSince(stamped);
    // With a lifetime of 30, an age of 29.9 is fresh, while 30 and -1 are not.
    return age >= 0 && age < lifetime;
}

} // namespace

const QStringList &VitalsProbe::excludedInterfacePrefixes()
{
    return Platform::VitalsReaders::excludedInterfacePrefixes();
}

VitalsProbe::VitalsProbe(Platform::SystemRoots roots, QString volume)
    : roots_(std::move(roots)), volume_(std::move(volume)), files_(roots_.proc, roots_.sys)
{
}

// Jobs hold a bare pointer to this probe, so destruction blocks until they have ended.
VitalsProbe::~VitalsProbe() { strand_.waitForDone(); }

Core::VitalsSample VitalsProbe::read()
{
    // Blocks the caller; a job on this same strand must not call it, as it would wait for itself.
    return strand_.run([this] { return sampleNow(); }).result();
}

QCoro::Task<Core::VitalsSample> VitalsProbe::sample()
{
    co_return co_await strand_.run([this] { return sampleNow(); });
}

QCoro::Task<std::pair<QList<double>, std::optional<double>>> VitalsProbe::cpuLoad()
{
    co_return co_await strand_.run([this] { return cpuLoadNow(); });
}

Core::VitalsSample VitalsProbe::sampleNow()
{
    using Core::CounterDelta::reset64;
    Core::VitalsSample s;

    // Called directly because this already runs on the strand.
    std::tie(s.perCore, s.cpu) = cpuLoadNow();
    s.gpu = files_.gpuUtilization();
    const Core::Date now = roots_.clock();

    // A failed reading leaves the old baseline in place, so the next good one averages over the
    // whole gap.
    if (const auto disk = files_.diskByteCounters()) {
        if (prevDisk_) {
            const double interval = now.timeIntervalSince(prevDisk_->time);
            // Equal stamps or a clock set back give no usable interval: the rates keep their
            // defaults, but the baseline is still replaced below.
            if (interval > 0) {
                s.diskReadPerSec = double(reset64(prevDisk_->read, disk->read)) / interval;
                s.diskWritePerSec = double(reset64(prevDisk_->written, disk->written)) / interval;
            }
        }
        prevDisk_ = DiskReading{disk->read, disk->written, now};
    }

    if (!diskCache_ || !isFresh(now, diskCache_->time, volumeCacheSeconds)) {
        const auto capacity = rootVolumeCapacity();
        diskCache_ = DiskCache{capacity.free, capacity.total, now};
    }
    s.diskFree = diskCache_->free;
    s.diskTotal = diskCache_->total;

    const auto net = files_.interfaceByteCounters();
    if (prevNet_) {
        const double interval = now.timeIntervalSince(prevNet_->time);
        if (interval > 0) {
            // Only interfaces present in both readings count: a new one has
            // no baseline yet, a vanished one has nothing to add.
            const auto total = [](const QHash<QString, quint64> &current, const QHash<QString, quint64> &previous) {
                quint64 sum = 0;
                for (auto it = current.cbegin(); it != current.cend(); ++it) {
                    if (const auto before = previous.constFind(it.key()); before != previous.cend())
                        sum += reset64(*before, it.value());
                }
                return sum;
            };
            // If one interface goes from 100 to 300 bytes in 2 seconds while another first appears
            // at 5000, the result is 100 per second.
            s.netInPerSec = double(total(net.received, prevNet_->received)) / interval;
            s.netOutPerSec = double(total(net.sent, prevNet_->sent)) / interval;
        }
    }
    // Replaced even by an empty reading; the next one then shares no interface with it and its
    // rates come out as 0.
    prevNet_ = NetReading{net.received, net.sent, now};

    // The absence of a battery is cached too: the entry is stamped with an empty value, so the
    // lookup is not repeated on every pass.
    if (!batteryCache_ || !isFresh(now, batteryCache_->time, batteryCacheSeconds))
        batteryCache_ = BatteryCache{batteryInfo(), now};
    s.battery = batteryCache_->battery;

    if (const auto state = files_.thermalState())
        s.thermal = Core::thermalLevelFromRawValue(*state);
    s.uptime = files_.uptime();
    s.loadAverage = files_.loadAverage();
    return s;
}

std::pair<QList<double>, std::optional<double>> VitalsProbe::cpuLoadNow()
{
    using Core::CounterDelta::busyFraction;
    using Core::CounterDelta::reset64;

    const auto ticks = files_.cpuTicks();
    // Returns before the baseline is touched, so the next call measures from the last good
    // reading.
    if (ticks.isEmpty())
        return {{}, std::nullopt};
    QList<CoreTicks> current;
    current.reserve(ticks.size());
    for (const auto &t : ticks)
        current << CoreTicks{t.user, t.system, t.idle, t.nice};

    QList<double> perCore;
    perCore.reserve(current.size());
    std::optional<double> overall;
    // On the first call, or after the number of processors changed, there are no matching pairs to
    // subtract.
    if (current.size() == prevCPU_.size()) {
        CoreTicks sum;
        for (qsizetype i = 0; i < current.size(); ++i) {
            const CoreTicks &now = current.at(i);
            const CoreTicks &before = prevCPU_.at(i);
            const CoreTicks d{reset64(before.user, now.user), reset64(before.system, now.system),
                              reset64(before.idle, now.idle), reset64(before.nice, now.nice)};
            perCore << busyFraction(d.user, d.system, d.idle, d.nice);
            sum.user += d.user;
            sum.system += d.system;
            sum.idle += d.idle;
            sum.nice += d.nice;
        }
        // Taken from the summed ticks, not as a mean of the fractions: 50 busy of 100 and 0 of 300
        // give 0.125, not 0.25.
        overall = busyFraction(sum.user, sum.system, sum.idle, sum.nice);
    } else {
        perCore.fill(0.0, current.size());
    }
    prevCPU_ = current;
    return {perCore, overall};
}

Platform::VitalsReaders::VolumeCapacity VitalsProbe::rootVolumeCapacity() const
{
    return Platform::VitalsReaders::rootVolumeCapacity(volume_);
}

std::optional<Core::BatteryInfo> VitalsProbe::batteryInfo() const
{
    const auto r = Platform::VitalsReaders::batteryInfo(roots_.sys);
    if (!r)
        return std::nullopt;
    return Core::BatteryInfo(r->percent, r->charging, r->onAC, r->minutesRemaining, r->cycleCount, r->healthPercent,
                             r->temperatureC);
}
