#pragma once

#include "Core/MemoryStats.h"
#include "Core/RingBuffer.h"
#include "Core/VitalsSample.h"

#include <QObject>

// What the vitals charts draw: the latest reading and seven short histories,
// fed once per sampler pass. GUI thread only; nothing is kept across launches.
class VitalsStore : public QObject {
    Q_OBJECT
public:
    // 3 minutes at the 2 s cadence, 15 minutes at the 10 s one.
    static constexpr qint64 historyCapacity = 90;

    explicit VitalsStore(QObject *parent = nullptr);

    const Core::VitalsSample &latest() const { return latest_; }
    const Core::RingBuffer<double> &cpu() const { return cpu_; }
    const Core::RingBuffer<double> &gpu() const { return gpu_; } // readings with a GPU value only
    const Core::RingBuffer<double> &memory() const { return memory_; }
    const Core::RingBuffer<double> &netIn() const { return netIn_; }
    const Core::RingBuffer<double> &netOut() const { return netOut_; }
    const Core::RingBuffer<double> &diskRead() const { return diskRead_; }
    const Core::RingBuffer<double> &diskWrite() const { return diskWrite_; }

    // Stores the reading and appends one value to each history (to `gpu`
    // only when the reading has one).
    void ingest(const Core::VitalsSample &sample, const Core::MemoryStats &memoryStats);

signals:
    // Only when the reading differs from the stored one.
    void latestChanged();
    // On every append.
    void cpuChanged();
    void gpuChanged();
    void memoryChanged();
    void netInChanged();
    void netOutChanged();
    void diskReadChanged();
    void diskWriteChanged();

private:
    Core::VitalsSample latest_;
    Core::RingBuffer<double> cpu_{historyCapacity};
    Core::RingBuffer<double> gpu_{historyCapacity};
    Core::RingBuffer<double> memory_{historyCapacity};
    Core::RingBuffer<double> netIn_{historyCapacity};
    Core::RingBuffer<double> netOut_{historyCapacity};
    Core::RingBuffer<double> diskRead_{historyCapacity};
    Core::RingBuffer<double> diskWrite_{historyCapacity};
};
