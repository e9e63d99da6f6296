/*
 * Pins down what a model shows before its first pass, an empty snapshot at tick 0 with zero memory
 * and no port reading, and that setting a snapshot notifies.
 */
#include "Ferrowick/model/AppModel.h"
#include "Core/MemoryStats.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct ModelFixture : ::testing::Test {
    TempHome home;
    Platform::UserDefaults *defaults = nullptr;
    void SetUp() override
    {
        // Points the standard defaults into the temporary home before a test makes its model, so
        // the user's own settings are neither read nor changed.
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        defaults = &Platform::UserDefaults::standard();
    }
};
} // namespace

TEST_F(ModelFixture, BeforeTheFirstPassTheSnapshotIsEmpty)
{
    TestModel owner;
    AppModel &model = *owner;
    EXPECT_EQ(model.snapshot().tick, 0);
    EXPECT_TRUE(model.snapshot().processes.isEmpty());
    EXPECT_EQ(model.passes().latest().reading<ListeningPorts>(), nullptr);
    EXPECT_EQ(model.snapshot().memory, Core::MemoryStats::zero);
    EXPECT_EQ(model.snapshot().memory.fractionUsed(), 0.0);
}

TEST_F(ModelFixture, SnapshotsAlwaysNotify)
{
    TestModel owner;
    AppModel &model = *owner;
    QSignalSpy snapshot(&model, &AppModel::snapshotChanged);
    // Hands the model the snapshot it already holds: the signal must come even when nothing
    // differs.
    model.setSnapshot(model.snapshot());
    EXPECT_EQ(snapshot.count(), 1);
}
