#pragma once

#include "Core/MemoryStats.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/proc/MemInfoFiles.h"
#include "Platform/proc/SystemRoots.h"

#include <QCoroTask>
#include <QString>

// Reads the system's memory counters once per sampler pass and leaves the
// arithmetic to the memory formula. An actor: the files it reads are held
// open between passes, on its strand.
class MemoryProbe {
public:
    explicit MemoryProbe(Platform::SystemRoots roots = {});
    ~MemoryProbe();
    MemoryProbe(const MemoryProbe &) = delete;
    MemoryProbe &operator=(const MemoryProbe &) = delete;

    // `MemoryStats::zero` when the counters cannot be read.
    QCoro::Task<Core::MemoryStats> sample();
    // The same, waited for on the calling thread (the sampler's worker).
    Core::MemoryStats read();

private:
    Platform::MemInfo::Files files_;
    // Last, so it is destroyed first: work still queued finishes while the
    // files are open.
    Strand strand_{QStringLiteral("memory-probe")};
};
