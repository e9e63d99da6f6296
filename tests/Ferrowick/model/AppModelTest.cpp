#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/PassFeed.h"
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
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        defaults = &Platform::UserDefaults::standard();
    }
};
} // namespace

TEST_F(ModelFixture, OnboardingComesFromTheDefaults)
{
    {
        TestModel owner;
        AppModel &model = *owner;
        EXPECT_TRUE(model.welcomeShown());
    }
    defaults->set("onboardingDone", true);
    TestModel owner;
    AppModel &model = *owner;
    EXPECT_FALSE(model.welcomeShown());
}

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

TEST_F(ModelFixture, EqualAssignmentsNotifyNobodyButSnapshotsAlwaysNotify)
{
    TestModel owner;
    AppModel &model = *owner;
    QSignalSpy selection(&model, &AppModel::selectionChanged);
    QSignalSpy visible(&model, &AppModel::windowVisibleChanged);
    QSignalSpy snapshot(&model, &AppModel::snapshotChanged);
    model.setSelection(Section::overview);
    model.setWindowVisible(true);
    model.setSnapshot(model.snapshot());
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(visible.count(), 0);
    EXPECT_EQ(snapshot.count(), 1);
    model.setSelection(Section::memory);
    EXPECT_EQ(selection.count(), 1);
}
