#pragma once

#include <QtGlobal>

// How the difference of two readings of a cumulative kernel counter is taken.
namespace Core::CounterDelta {

// A 32-bit counter that went down wrapped around once.
quint64 wrapSafe32(quint32 previous, quint32 current);
// A 64-bit counter that went down was reset: no traffic is invented.
quint64 reset64(quint64 previous, quint64 current);
// Share of busy ticks among all ticks, 0 to 1; nice time counts as busy.
double busyFraction(quint64 user, quint64 system, quint64 idle, quint64 nice);

} // namespace Core::CounterDelta
