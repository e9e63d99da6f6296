/*
 * Checks how the vitals store takes in readings: ingest replaces the latest sample and appends to
 * one bounded history per measure, with a change signal for those that got a new point. The first
 * tests call ingest directly on a store of their own. The last one publishes a pass through a
 * whole model instead, and uses the store's signal to observe what has already happened by then:
 * the snapshot is in place, the guard has not ticked.
 */
#include "Ferrowick/features/vitals/VitalsStore.h"

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each measure scales the reading's number by its own factor, so a value that landed in the wrong
// history would show up in the comparison.
Core::VitalsSample sampleNumber(int i, bool withGpu)
{
    Core::VitalsSample s;
    s.cpu = i / 1000.0;
    if (withGpu)
        s.gpu = i / 2000.0;
    s.netInPerSec = 10.0 * i;
    s.netOutPerSec = 20.0 * i;
    s.diskReadPerSec = 30.0 * i;
    s.diskWritePerSec = 40.0 * i;
    return s;
}

Core::MemoryStats memoryOf(quint64 used, quint64 total)
{
    Core::MemoryStats m;
    m.used = used;
    m.total = total;
    return m;
}

// value(i) for i in [from, to]
template <typename F>
QList<double> series(int from, int to, F value)
{
    QList<double> out;
    for (int i = from; i <= to; ++i)
        out << value(i);
    return out;
}

} // namespace

TEST(VitalsStore, StartsWithTheZeroSampleAndEmptyHistories)
{
    VitalsStore store;
    EXPECT_EQ(store.latest(), Core::VitalsSample{});
    for (const auto *ring : {&store.cpu(), &store.gpu(), &store.memory(), &store.netIn(), &store.netOut(),
                             &store.diskRead(), &store.diskWrite()}) {
        EXPECT_TRUE(ring->isEmpty());
        EXPECT_EQ(ring->capacity(), 90);
    }
}

TEST(VitalsStore, HistoriesKeepTheNewestNinetyInOrder)
{
    VitalsStore store;
    QSignalSpy gpuSpy(&store, &VitalsStore::gpuChanged);
    QSignalSpy netInSpy(&store, &VitalsStore::netInChanged);
    // Only every other reading has a GPU value.
    for (int i = 1; i <= 91; ++i)
        store.ingest(sampleNumber(i, i % 2 == 0), memoryOf(i, 1000));

    // The first reading's values are gone from every ring.
    EXPECT_EQ(store.cpu().elements(), series(2, 91, [](int i) { return i / 1000.0; }));
    // Memory is kept as the used share of the total, not in bytes: reading 91 gives 91 / 1000 =
    // 0.091.
    EXPECT_EQ(store.memory().elements(), series(2, 91, [](int i) { return double(i) / 1000.0; }));
    EXPECT_EQ(store.netIn().elements(), series(2, 91, [](int i) { return 10.0 * i; }));
    EXPECT_EQ(store.netOut().elements(), series(2, 91, [](int i) { return 20.0 * i; }));
    EXPECT_EQ(store.diskRead().elements(), series(2, 91, [](int i) { return 30.0 * i; }));
    EXPECT_EQ(store.diskWrite().elements(), series(2, 91, [](int i) { return 40.0 * i; }));
    // Only the even readings from 2 to 90 carry a GPU value. That makes 45 points, fewer than the
    // capacity of 90, so none has been pushed out and no gap or zero stands for the odd readings.
    QList<double> gpu;
    for (int i = 2; i <= 90; i += 2)
        gpu << i / 2000.0;
    EXPECT_EQ(store.gpu().elements(), gpu);
    EXPECT_EQ(gpuSpy.count(), 45);
    EXPECT_EQ(netInSpy.count(), 91);
    // Reading 91 is odd, so the latest sample has no GPU value even though the GPU history still
    // ends with reading 90's.
    EXPECT_EQ(store.latest(), sampleNumber(91, false));
}

TEST(VitalsStore, WithoutGpuOrMemoryTotal)
{
    VitalsStore store;
    QSignalSpy gpuSpy(&store, &VitalsStore::gpuChanged);
    store.ingest(sampleNumber(1, false), memoryOf(500, 0));
    store.ingest(sampleNumber(2, false), memoryOf(0, 0));
    EXPECT_TRUE(store.gpu().isEmpty());
    EXPECT_EQ(gpuSpy.count(), 0);
    // A total of 0 gives a share of 0 whatever is used, so no infinity or NaN from the division
    // enters the history.
    EXPECT_EQ(store.memory().elements(), (QList<double>{0, 0}));
    EXPECT_EQ(store.cpu().count(), 2);
}

TEST(VitalsStore, AnEqualReadingIsStoredWithoutNotice)
{
    VitalsStore store;
    QSignalSpy latestSpy(&store, &VitalsStore::latestChanged);
    QSignalSpy cpuSpy(&store, &VitalsStore::cpuChanged);
    store.ingest(Core::VitalsSample{}, memoryOf(1, 2)); // equal to the initial value
    EXPECT_EQ(latestSpy.count(), 0);
    store.ingest(sampleNumber(5, true), memoryOf(1, 2));
    store.ingest(sampleNumber(5, true), memoryOf(1, 2));
    // Only the step from the zero sample to reading 5 changes the latest value; the repeat adds
    // points to the histories but compares equal.
    EXPECT_EQ(latestSpy.count(), 1);
    EXPECT_EQ(cpuSpy.count(), 2); // the first reading measured no CPU: no point for it
    EXPECT_EQ(store.cpu().count(), 2);
    EXPECT_EQ(store.memory().count(), 3);
    EXPECT_EQ(store.gpu().count(), 2);
}

TEST(VitalsStore, EachPassFeedsItBeforeTheGuardStep)
{
    TempHome home;
    ASSERT_TRUE(home.isValid());
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    TestModel owner;
    AppModel &model = *owner;

    // No tick is expected to be -1, so the checks below also fail if the signal never fires.
    qint64 guardTicksAtIngest = -1;
    qint64 snapshotTickAtIngest = -1;
    // The lambda runs inside publish, at the moment the store signals, and so records the state
    // between the steps of a pass. Reading the same values after publish returns would not reveal
    // their order.
    QObject::connect(&model.get<VitalsStore>(), &VitalsStore::cpuChanged, [&] {
        guardTicksAtIngest = model.get<GuardStore>().ticks();
        snapshotTickAtIngest = model.snapshot().tick;
    });
    Pass pass;
    pass.snapshot.tick = 1;
    pass.snapshot.memory = memoryOf(250, 1000);
    pass.readings.put(sampleNumber(7, true));
    model.passes().publish(pass);
    EXPECT_EQ(model.get<VitalsStore>().latest(), sampleNumber(7, true));
    EXPECT_EQ(model.get<VitalsStore>().memory().elements(), QList<double>{0.25});
    EXPECT_EQ(snapshotTickAtIngest, 1); // the pass's snapshot is already in the model
    EXPECT_EQ(guardTicksAtIngest, 0);   // and the guard has not stepped yet
    EXPECT_EQ(model.get<GuardStore>().ticks(), 1);

    // A pass that did not read the vitals leaves the store as it was.
    pass.snapshot.tick = 2;
    // The carried-over readings add no second CPU point, yet the guard still ticks for this pass.
    pass.readings = pass.readings.carriedOver();
    model.passes().publish(pass);
    EXPECT_EQ(model.get<VitalsStore>().cpu().count(), 1);
    EXPECT_EQ(model.get<GuardStore>().ticks(), 2);
}
