#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"
#include "Core/VitalsSample.h"

#include "MadeUpApps.h"

// A made-up machine that moves a little every pass, as a real one does: the
// CPU load and network rate jitter every pass, the disk writes come in
// bursts, the memory figures and the heaviest apps' footprints wobble by a
// few pages, the free disk space by a few bytes.
namespace OverviewPasses {

inline Core::MemoryStats memory(int pass)
{
    Core::MemoryStats m = Core::MemoryStats::zero;
    m.total = 32ull << 30;
    m.used = (20ull << 30) + quint64(pass % 5) * 4096;
    m.appMemory = 12ull << 30;
    m.wired = 3ull << 30;
    m.compressed = 1ull << 30;
    m.cachedFiles = 6ull << 30;
    return m;
}

inline QList<Core::AppGroup> groups(int pass) { return MadeUpApps::groups(60, pass); }

constexpr quint64 unknownFootprint = 3ull << 30;

// A repeatable jitter between 0 and 1.
inline double jitter(int pass, int salt)
{
    const quint32 h = quint32(pass * 2654435761u) ^ quint32(salt * 40503u);
    return double((h >> 8) % 1000) / 1000.0;
}

inline Core::VitalsSample vitals(int pass)
{
    Core::VitalsSample v;
    v.cpu = 0.05 + 0.03 * jitter(pass, 1);
    const double cpu = *v.cpu;
    v.perCore = {cpu, cpu / 2, cpu * 1.5, cpu};
    v.diskWritePerSec = pass % 5 == 0 ? 200000.0 * jitter(pass, 2) : 0; // bursts
    v.diskFree = (200ull << 30) + quint64(pass % 3) * 512;
    v.diskTotal = 500ull << 30;
    v.netInPerSec = 2000.0 + 1500.0 * jitter(pass, 3);
    v.netOutPerSec = 500;
    v.uptime = 1000 + 2 * pass;
    v.loadAverage = 0.5;
    return v;
}

} // namespace OverviewPasses
