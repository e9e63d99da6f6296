#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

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
    EXPECT_TRUE(model.snapshot().ports.isEmpty());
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

TEST_F(ModelFixture, NotificationActions)
{
    TestModel owner; // its workspace has no applications
    AppModel &model = *owner;
    QSignalSpy show(&model, &AppModel::showMainWindowRequested);
    model.handleNotificationAction("quit", {});
    model.handleNotificationAction("quit", {{"other", "x"}});
    model.handleNotificationAction("something", {{"bundleID", "x"}});
    EXPECT_EQ(show.count(), 0);
    model.handleNotificationAction("show", {{"bundleID", "x"}});
    model.handleNotificationAction(AppModel::defaultActionIdentifier, {});
    EXPECT_EQ(show.count(), 2);
}

TEST_F(ModelFixture, QuitActionTerminatesEveryInstanceOfTheApplication)
{
    // Two instances of one application, both started by this test.
    QProcess a, b;
    a.start("/bin/sleep", {"30"});
    b.start("/bin/sleep", {"30"});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    const auto index = Platform::DesktopApps::Index::fromEntries(
        {Platform::DesktopApps::Entry{"org.example.Sleeper", "Sleeper", {}, {"/bin/sleep"}, {}, {}, {}}});
    Workspace ws(index);
    QList<Platform::ProcTable::Process> table;
    int n = 0;
    for (QProcess *p : {&a, &b}) {
        Platform::ProcTable::Process row;
        row.pid = qint32(p->processId());
        row.uid = ::geteuid();
        row.startTicks = Platform::ProcTable::readStartTicks(row.pid).value_or(0);
        row.cgroup = QString("/user.slice/app-test-org.example.Sleeper-%1.scope").arg(++n);
        table << row;
    }
    ws.update(table, ::geteuid(), std::nullopt);
    ASSERT_EQ(ws.runningApplications().size(), 2);

    TestEnvironment services;
    AppEnvironment environment = services.environment();
    environment.workspace = &ws;
    AppModel model(environment);
    QSignalSpy show(&model, &AppModel::showMainWindowRequested);
    model.handleNotificationAction("quit", {{"bundleID", "org.example.Sleeper"}});
    EXPECT_TRUE(a.waitForFinished(5000));
    EXPECT_TRUE(b.waitForFinished(5000));
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
    EXPECT_EQ(show.count(), 0);
}
