/*
 * Takes counter differences so that a falling reading does not turn into a huge unsigned result.
 */
#include "Core/CounterDelta.h"

namespace Core::CounterDelta {

quint64 wrapSafe32(quint32 previous, quint32 current)
{
    if (current >= previous)
        return quint64(current) - previous;
    // From 4,294,967,290 to 5 it is 6 steps up to 2^32 and 5 more, so 11.
    return (quint64(1) << 32) - previous + current;
}

quint64 reset64(quint64 previous, quint64 current) { return current >= previous ? current - previous : 0; }

double busyFraction(quint64 user, quint64 system, quint64 idle, quint64 nice)
{
    // Summed in 128 bits so that four large deltas cannot wrap.
    using Wide = unsigned __int128;
    const Wide busy = Wide(user) + system + nice;
    const Wide total = busy + idle;
    // Without any ticks the division would give NaN.
    if (total == 0)
        return 0;
    return double(busy) / double(total);
}

} // namespace Core::CounterDelta
