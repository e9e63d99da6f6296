#pragma once

#include "Ferrowick/model/PartType.h"
#include "Ferrowick/model/PassReadings.h"

#include <QList>
#include <QString>

struct Snapshot;

// A pass as it is built off the GUI thread, as a source sees it: the
// snapshot of the machine's processes, memory and app groups (the orphans
// are found after every source has read), the pass's place in the cadence,
// and the readings so far: those of the sources before this one in this
// pass, and those of earlier passes for sources not due.
class PassWork {
public:
    PassWork(const Snapshot &snapshot, PassReadings &readings, qint64 tick, bool forced, bool shown)
        : snapshot_(snapshot), readings_(readings), tick_(tick), forced_(forced), shown_(shown)
    {
    }

    const Snapshot &snapshot() const { return snapshot_; }
    qint64 tick() const { return tick_; }
    // Asked for by the user (a refresh), not by the cadence.
    bool forced() const { return forced_; }
    // The main window is shown.
    bool shown() const { return shown_; }

    template <typename T>
    const T *reading() const
    {
        return readings_.find<T>();
    }
    template <typename T>
    bool fresh() const
    {
        return readings_.fresh<T>();
    }
    template <typename T>
    void put(T value)
    {
        readings_.put(std::move(value));
    }

private:
    const Snapshot &snapshot_;
    PassReadings &readings_;
    const qint64 tick_;
    const bool forced_;
    const bool shown_;
};

// What a feature adds to every sampler pass: a reading of its own, taken off
// the GUI thread beside the machine's processes and memory and delivered with
// them in one finished pass. A module registers its sources while it builds
// (PassFeed::addSource); the sampler runs them one after another on its
// worker, each after the sources whose readings it reads.
//
// The worker touches only what the source owns or took in `prepare`, never
// a store: the stores live on the GUI thread.
class PassSource {
public:
    // Read on every `shown`-th pass while the main window is shown and on
    // every `hidden`-th pass while it is not; a source that has not read yet,
    // and every source of a forced pass, reads at once.
    struct Cadence {
        int shown = 1;
        int hidden = 1;
    };

    virtual ~PassSource() = default;

    virtual QString name() const = 0;
    // The readings it puts in a pass.
    virtual QList<PartType> produces() const = 0;
    // The readings of other sources it reads while reading its own.
    virtual QList<PartType> reads() const { return {}; }
    virtual Cadence cadence() const { return {}; }

    // GUI thread, as every pass is handed to the worker, due or not: takes
    // from the feature's stores what the reading needs. The sampler's own
    // passes are handed over as the pass before is delivered, and read
    // after the pause between them.
    virtual void prepare() {}
    // Worker: due on this pass whatever the cadence says.
    virtual bool dueAnyway() const { return false; }
    // Worker: reads and puts its readings in the pass.
    virtual void read(PassWork &work) = 0;
    // Any thread: ends what could hold up quitting (a silent port); nothing
    // is read from then on.
    virtual void abandon() {}
};
