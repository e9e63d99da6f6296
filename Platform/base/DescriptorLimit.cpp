/*
 * Reads and lifts the RLIMIT_NOFILE soft limit, turning a failed read or infinity into a finite
 * number.
 */
#include "Platform/base/DescriptorLimit.h"

#include <sys/resource.h>

namespace Platform::DescriptorLimit {

quint64 current()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? quint64(1) << 20 : quint64(limit.rlim_cur);
}

quint64 raiseToHard()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Read afresh, so a refused setrlimit yields the old limit.
    return current();
}

} // namespace Platform::DescriptorLimit
