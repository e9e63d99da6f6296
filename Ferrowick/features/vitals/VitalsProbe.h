#pragma once

#include "Core/Date.h"
#include "Core/VitalsSample.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/proc/SystemRoots.h"
#include "Platform/proc/VitalsFiles.h"
#include "Platform/proc/VitalsReaders.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// Reads the machine's vital signs once per sampler pass. Rates need two
// readings, so the probe keeps the previous counters; the volume capacity and
// the battery change slowly and are cached; the files read on every pass are
// held open between passes. An actor: its state lives on its own strand and
// callers on the GUI thread await `sample()`.
class VitalsProbe {
public:
    static constexpr double batteryCacheSeconds = 30;
    static constexpr double volumeCacheSeconds = 300;
    // Interfaces whose names begin with these never count (the reader drops them).
    static const QStringList &excludedInterfacePrefixes();

    // Reads the roots' proc and sys trees and the capacity of `volume` (the
    // start-up volume); tests point them at fixture trees.
    explicit VitalsProbe(Platform::SystemRoots roots = {}, QString volume = QStringLiteral("/"));
    ~VitalsProbe();
    VitalsProbe(const VitalsProbe &) = delete;
    VitalsProbe &operator=(const VitalsProbe &) = delete;

    // One reading of everything. The first one has no rates yet.
    QCoro::Task<Core::VitalsSample> sample();
    // The same, waited for on the calling thread (the sampler's worker). A
    // probe is read either way, never both.
    Core::VitalsSample read();

    // Busy fraction per processor and overall since the previous call; the
    // first call has no interval, so no overall figure (and 0 per processor).
    QCoro::Task<std::pair<QList<double>, std::optional<double>>> cpuLoad();

private:
    struct CoreTicks {
        quint64 user = 0;
        quint64 system = 0;
        quint64 idle = 0;
        quint64 nice = 0;
    };
    struct DiskReading {
        quint64 read = 0;
        quint64 written = 0;
        Core::Date time;
    };
    struct NetReading {
        QHash<QString, quint64> received;
        QHash<QString, quint64> sent;
        Core::Date time;
    };
    struct BatteryCache {
        std::optional<Core::BatteryInfo> battery;
        Core::Date time;
    };
    struct DiskCache {
        quint64 free = 0;
        quint64 total = 0;
        Core::Date time;
    };

    // The work itself, run on the strand only.
    Core::VitalsSample sampleNow();
    std::pair<QList<double>, std::optional<double>> cpuLoadNow();

    // Read fresh each time they are due.
    Platform::VitalsReaders::VolumeCapacity rootVolumeCapacity() const;
    std::optional<Core::BatteryInfo> batteryInfo() const;

    const Platform::SystemRoots roots_;
    const QString volume_;
    Platform::VitalsReaders::Files files_;

    QList<CoreTicks> prevCPU_;
    std::optional<DiskReading> prevDisk_;
    std::optional<NetReading> prevNet_;
    std::optional<BatteryCache> batteryCache_;
    std::optional<DiskCache> diskCache_;

    // Last, so it is destroyed first: work still queued finishes while the
    // state above is alive.
    Strand strand_{QStringLiteral("vitals-probe")};
};
