#pragma once

#include "Core/MemoryStats.h"

#include <QtGlobal>

namespace Core {

// The kernel's virtual-memory page counters of one reading.
struct VMCounters {
    quint64 pageSize = 0;
    quint64 internalPages = 0;
    quint64 purgeablePages = 0;
    quint64 wiredPages = 0;
    quint64 compressorPages = 0;
    quint64 externalPages = 0;
    quint64 freePages = 0; // read along with the others; no figure uses it

    friend bool operator==(const VMCounters &, const VMCounters &) = default;
};

// The one place where page counters become the memory figures shown everywhere.
namespace MemoryFormula {

MemoryStats stats(quint64 total, const VMCounters &counters, quint64 swapUsed, PressureLevel pressure);

} // namespace MemoryFormula

} // namespace Core
