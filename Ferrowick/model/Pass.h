#pragma once

#include "Ferrowick/model/PassReadings.h"
#include "Ferrowick/model/Snapshot.h"

// One finished sampler pass as the GUI thread receives it: the snapshot,
// the readings the features' sources added, and which parts of the snapshot
// differ from the pass before. All of it is worked out off the GUI thread,
// so a view whose part did not change has nothing to do.
struct Pass {
    struct Changes {
        bool memory = true;
        bool groups = true;
        bool orphans = true;
        bool processes = true;
    };

    Snapshot snapshot;
    PassReadings readings;
    Changes changed;

    // A source's reading of this pass or an earlier one; none before the
    // source first read.
    template <typename T>
    const T *reading() const
    {
        return readings.find<T>();
    }
};
