#pragma once

#include "Core/MemoryStats.h"
#include "Ferrowick/engine/Strand.h"

#include <QCoroTask>
#include <QString>

// Reads the system's memory counters once per sampler pass and leaves the
// arithmetic to the memory formula. An actor with no mutable state.
class MemoryProbe {
public:
    struct Options {
        QString procRoot = QStringLiteral("/proc");
        QString sysRoot = QStringLiteral("/sys");
    };

    MemoryProbe();
    explicit MemoryProbe(Options options);
    ~MemoryProbe();
    MemoryProbe(const MemoryProbe &) = delete;
    MemoryProbe &operator=(const MemoryProbe &) = delete;

    // `MemoryStats::zero` when the counters cannot be read.
    QCoro::Task<Core::MemoryStats> sample();

private:
    const Options options_;
    Strand strand_{QStringLiteral("memory-probe")};
};
