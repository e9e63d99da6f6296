/*
 * Each reading is one job on the strand, which reads the open files and turns the result into
 * stats through the memory formula; one entry point blocks its caller for the answer, the other
 * suspends a coroutine.
 */
#include "Ferrowick/engine/probes/MemoryProbe.h"

#include "Core/MemoryFormula.h"
#include "Core/PressureLevel.h"

#include <QCoroFuture>

namespace {

Core::MemoryStats statsFrom(const Platform::MemInfo::Reading &r)
{
    // A failed reading stops here, so its fields never reach the formula.
    if (!r.ok)
        return Core::MemoryStats::zero;
    // The readings are bytes already: count them as one-byte pages.
    Core::VMCounters counters;
    counters.pageSize = 1;
    counters.internalPages = r.internal;
    counters.purgeablePages = r.purgeable;
    counters.wiredPages = r.wired;
    counters.compressorPages = r.compressor;
    counters.externalPages = r.external;
    counters.freePages = r.free;
    return Core::MemoryFormula::stats(r.total, counters, r.swapUsed, Core::pressureLevelFromSysctlValue(r.pressure));
}

} // namespace

MemoryProbe::MemoryProbe(Platform::SystemRoots roots) : files_(roots.proc, roots.sys) {}

// Queued jobs use this object through a bare pointer, so they must end before its members go.
MemoryProbe::~MemoryProbe() { strand_.waitForDone(); }

Core::MemoryStats MemoryProbe::read()
{
    return strand_.run([this] { return statsFrom(files_.read()); }).result();
}

QCoro::Task<Core::MemoryStats> MemoryProbe::sample()
{
    co_return co_await strand_.run([this] { return statsFrom(files_.read()); });
}
