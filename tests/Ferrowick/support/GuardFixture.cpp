/*
 * Runs one pass at a chosen time: clock, history, then guard.
 */
#include "GuardFixture.h"

#include "Ferrowick/model/Snapshot.h"

void GuardFixture::step(const Snapshot &s, double at)
{
    now = at;
    history->step(s.memory, s.groups);
    store->tick(s);
}
