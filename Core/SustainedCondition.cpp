/*
 * Each sample advances one of two timers: how long the condition has held, or how long it has been
 * clear since firing.
 */
#include "Core/SustainedCondition.h"

namespace Core {

bool SustainedCondition::update(bool active, double now)
{
    if (active) {
        // A relapse makes the clear period start over.
        clearSince.reset();
        if (!since)
            since = now;
        if (!fired && duration <= now - *since) {
            fired = true;
            return true;
        }
        return false;
    }
    since.reset();
    if (fired) {
        if (!clearSince)
            clearSince = now;
        if (rearmAfter <= now - *clearSince) {
            clearSince.reset();
            fired = false;
        }
    }
    return false;
}

} // namespace Core
