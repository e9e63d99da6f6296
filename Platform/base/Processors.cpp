/*
 * Derives thread counts from the CPU affinity mask.
 */
#include "Platform/base/Processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace Platform::Processors {

size_t usable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return size_t(std::max(CPU_COUNT(&set), 1));
    return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

// 3 usable processors give 8 readers, 12 give 12 and 64 give 16.
size_t readers() { return std::clamp<size_t>(usable(), 8, 16); }

} // namespace Platform::Processors
