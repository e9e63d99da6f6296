#include "Core/MemoryFormula.h"

#include <algorithm>
#include <limits>

namespace Core::MemoryFormula {

namespace {

constexpr quint64 maxBytes = std::numeric_limits<quint64>::max();

// Counters come from outside; a corrupt reading must not wrap into a small
// figure, so products and sums stop at the largest value.
quint64 times(quint64 a, quint64 b)
{
    quint64 r;
    return __builtin_mul_overflow(a, b, &r) ? maxBytes : r;
}

quint64 plus(quint64 a, quint64 b)
{
    quint64 r;
    return __builtin_add_overflow(a, b, &r) ? maxBytes : r;
}

} // namespace

MemoryStats stats(quint64 total, const VMCounters &counters, quint64 swapUsed, PressureLevel pressure)
{
    const quint64 p = counters.pageSize;
    // Purgeable memory can be dropped at any moment, so it counts as cache.
    const quint64 appMemory = counters.internalPages >= counters.purgeablePages
                                  ? times(counters.internalPages - counters.purgeablePages, p)
                                  : 0;
    const quint64 wired = times(counters.wiredPages, p);
    const quint64 compressed = times(counters.compressorPages, p);
    const quint64 cachedFiles = times(plus(counters.purgeablePages, counters.externalPages), p);
    const quint64 used = std::min(plus(plus(appMemory, wired), compressed), total);
    return MemoryStats{total, used, appMemory, wired, compressed, cachedFiles, swapUsed, pressure};
}

} // namespace Core::MemoryFormula
