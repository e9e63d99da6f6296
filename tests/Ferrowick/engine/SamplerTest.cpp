#include "Ferrowick/engine/Sampler.h"
#include "FakeSources.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/model/AppModel.h"
#include "TestModel.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include "Platform/session/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

Core::ProcessSample process(qint32 pid, qint32 ppid, const QString &path, quint64 footprint)
{
    Core::ProcessSample p;
    p.pid = pid;
    p.ppid = ppid;
    p.uid = 501;
    p.name = path.section(u'/', -1);
    p.path = path;
    p.footprint = footprint;
    return p;
}

struct SamplerFixture : ::testing::Test {
    TempHome home;
    std::unique_ptr<TestEnvironment> services = std::make_unique<TestEnvironment>();
    std::unique_ptr<AppModel> model;
    FakeSources *sources = new FakeSources;
    std::unique_ptr<Sampler> sampler;

    void SetUp() override
    {
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        model = std::make_unique<AppModel>(services->environment());
        installFeatures(*model);
        sampler = std::make_unique<Sampler>(sources);
        sources->processes.processes = {process(100, 1, "/usr/bin/node", 300),
                                        process(4242, 1, "/opt/ferrowick/ferrowick", 500)};
        sources->memory = Core::MemoryStats::zero;
        sources->memory.total = 10000;
        sources->memory.used = 1000;
        sources->ports = {Core::ListeningPort{3000, 100, true, false}, Core::ListeningPort{3000, 100, false, true},
                          Core::ListeningPort{5432, 100, true, false}};
    }

    void pass(bool force = false) { QCoro::waitFor(sampler->tick(model.get(), force)); }
};

} // namespace

TEST_F(SamplerFixture, FirstPassScansAndBuildsTheSnapshot)
{
    pass();
    const Snapshot &s = model->snapshot();
    EXPECT_EQ(s.tick, 1);
    EXPECT_EQ(sources->portScans, 1);
    EXPECT_EQ(sources->appListings, 1);
    EXPECT_EQ(sources->launchdTicks, QList<qint64>{1});
    // Distinct ports, each once.
    ASSERT_EQ(sources->healthRequests.size(), 1);
    EXPECT_EQ(sources->healthRequests[0], (QList<quint16>{3000, 5432}));
    EXPECT_EQ(s.ports, sources->ports);
    // Our own process is in the process list but never in a group.
    EXPECT_EQ(s.processes.size(), 2);
    for (const auto &g : s.groups)
        EXPECT_FALSE(g.pids.contains(4242));
    EXPECT_EQ(s.unknownFootprint, 200u);
    EXPECT_EQ(model->get<GuardStore>().ticks(), 1);
}

TEST_F(SamplerFixture, PortsAreRescannedEveryThirdPassWhileVisibleAndEveryPassWhileHidden)
{
    for (int i = 0; i < 4; ++i)
        pass();
    EXPECT_EQ(sources->portScans, 2); // passes 1 and 4
    model->setWindowVisible(false);
    pass();
    pass();
    EXPECT_EQ(sources->portScans, 4);
}

// The pass asks for the project folders every time and tells whoever
// listens after each fresh read of the ports, and only then.
TEST_F(SamplerFixture, HooksHearOfEachPortScanAndGiveTheProjectFolders)
{
    int rootsAsked = 0;
    int refreshed = 0;
    sampler->setHooks({[&] {
                           ++rootsAsked;
                           return QStringList{"/home/me/code"};
                       },
                       [&] { ++refreshed; }});
    for (int i = 0; i < 4; ++i)
        pass();
    EXPECT_EQ(rootsAsked, 4);
    EXPECT_EQ(sources->portScans, 2);
    EXPECT_EQ(refreshed, 2); // passes 1 and 4
}

TEST_F(SamplerFixture, NoPortsFoundMeansScanningEveryPass)
{
    sources->ports.clear();
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(sources->portScans, 3);
}

TEST_F(SamplerFixture, AForcedPassScansOutsideTheCadence)
{
    pass();
    pass(true);
    EXPECT_EQ(sources->portScans, 2);
    EXPECT_EQ(model->snapshot().tick, 2);
}

TEST_F(SamplerFixture, UnknownFootprintIsZeroWhenProcessesAddUpToMore)
{
    sources->memory.used = 100;
    pass();
    EXPECT_EQ(model->snapshot().unknownFootprint, 0u);
}

TEST_F(SamplerFixture, ApplicationListIsRebuiltOnlyAfterAWorkspaceChange)
{
    pass();
    pass();
    EXPECT_EQ(sources->appListings, 1);
    emit sources->workspaceChanged();
    EXPECT_FALSE(sampler->hasCachedApps());
    pass();
    EXPECT_EQ(sources->appListings, 2);
}

TEST_F(SamplerFixture, ApplicationsTheProcessReadingRevealsAreGroupedInTheSamePass)
{
    // As on the desktop: the workspace knows an application only once the
    // process table it is derived from has been read.
    sources->onProcessReading = [this] {
        if (!sources->apps.isEmpty())
            return;
        sources->apps = {Core::AppDescriptor{100, QStringLiteral("org.example.Node"), QStringLiteral("Node App"),
                                             std::nullopt, false}};
        emit sources->workspaceChanged();
    };
    pass();
    const auto &groups = model->snapshot().groups;
    const bool grouped = std::any_of(groups.cbegin(), groups.cend(), [](const Core::AppGroup &g) {
        return g.bundleID == QStringLiteral("org.example.Node") && g.pids.contains(100);
    });
    EXPECT_TRUE(grouped);
}

TEST_F(SamplerFixture, AForcedPassWaitsForThePassInProgress)
{
    QList<qint64> published;
    QObject::connect(model.get(), &AppModel::snapshotChanged, [&] { published << model->snapshot().tick; });
    sources->holdProcesses = true;
    auto first = sampler->tick(model.get(), false);
    auto forced = sampler->tick(model.get(), true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(published.isEmpty());
    sources->holdProcesses = false;
    sources->release();
    QCoro::waitFor(std::move(forced));
    EXPECT_EQ(published, (QList<qint64>{1, 2}));
}

TEST_F(SamplerFixture, LoopSleepsTwoSecondsWhileVisibleAndTenWhileHidden)
{
    QSignalSpy passes(sampler.get(), &Sampler::passFinished);
    sampler->start(model.get());
    sampler->start(model.get()); // a second start does nothing
    ASSERT_TRUE(passes.count() >= 1 || passes.wait(2000));
    ASSERT_EQ(sources->sleeps.size(), 1);
    EXPECT_EQ(sources->sleeps[0], std::chrono::milliseconds(2000));
    model->setWindowVisible(false);
    sources->wakeSleeper();
    ASSERT_TRUE(passes.wait(2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(sources->sleeps.size(), 2);
    EXPECT_EQ(sources->sleeps[1], std::chrono::milliseconds(10000));
    EXPECT_EQ(passes.count(), 2);
    sampler->stop();
    sources->wakeSleeper();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sampler->isRunning());
}

TEST_F(SamplerFixture, TheApplicationItselfIsNeverAnOrphan)
{
    // Both were left by their terminal and worked in the user's files: the
    // other program is an orphan, the application (pid 4242) is not.
    sources->processes.processes[0].path = QStringLiteral("/opt/tool/tool");
    sources->processes.processes[0].cwd = QStringLiteral("/home/dev/project");
    sources->processes.processes[1].cwd = QStringLiteral("/home/dev/project");
    pass();
    QList<qint32> orphans;
    for (const auto &o : model->snapshot().orphans)
        orphans << o.process.pid;
    EXPECT_EQ(orphans, QList<qint32>{100});
}

TEST_F(SamplerFixture, ThePartsOfTheDesktopSessionAreNeverOrphansButStayListed)
{
    // A tray host its session script left behind, working in the user's
    // files like the tool beside it.
    Core::ProcessSample tray = process(200, 1, QStringLiteral("/home/dev/bin/traybar"), 300);
    tray.cwd = QStringLiteral("/home/dev");
    Core::ProcessSample tool = process(100, 1, QStringLiteral("/opt/tool/tool"), 300);
    tool.cwd = QStringLiteral("/home/dev/project");
    sources->processes.processes = {tool, tray};
    sources->session = {200};
    pass();
    QList<qint32> orphans;
    for (const auto &o : model->snapshot().orphans)
        orphans << o.process.pid;
    EXPECT_EQ(orphans, QList<qint32>{100});
    QList<qint32> grouped;
    for (const auto &g : model->snapshot().groups)
        grouped += g.pids;
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, QList<qint32>({100, 200}));
}

TEST_F(SamplerFixture, FerrowicksOwnProgramsAreNeitherOrphansNorGroupsToQuit)
{
    struct Row {
        const char *name;
        QString path;
        QString shortName;
    };
    TestTable::forEach<Row>(
        {{"the widget host installed beside the application", "/usr/local/bin/ferrowick-widgets", "ferrowick-widge"},
         {"the widget host of a build folder", "/home/dev/ferrowick/build/ferrowick-widgets", "ferrowick-widge"},
         {"the widget host with an unreadable executable", "", "ferrowick-widge"},
         {"the application started from a build folder", "/home/dev/ferrowick/build/Ferrowick", "Ferrowick"}},
        [this](const Row &row) {
            // Left by its terminal in the user's files, like the tool beside
            // it, which is an orphan.
            Core::ProcessSample own = process(300, 1, row.path, 700);
            own.name = row.shortName;
            own.cwd = QStringLiteral("/home/dev/project");
            Core::ProcessSample tool = process(100, 1, QStringLiteral("/opt/tool/tool"), 300);
            tool.cwd = QStringLiteral("/home/dev/project");
            sources->processes.processes = {tool, own};
            pass();
            QList<qint32> orphans;
            for (const auto &o : model->snapshot().orphans)
                orphans << o.process.pid;
            EXPECT_EQ(orphans, QList<qint32>{100});
            QList<qint32> grouped;
            for (const auto &g : model->snapshot().groups)
                grouped += g.pids;
            EXPECT_EQ(grouped, QList<qint32>{100});
        });
}

TEST_F(SamplerFixture, QuittingStopsTheLoopAndAbandonsTheReadingsInFlight)
{
    QSignalSpy passes(sampler.get(), &Sampler::passFinished);
    sampler->start(model.get());
    ASSERT_TRUE(passes.count() >= 1 || passes.wait(2000));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec(); // emits aboutToQuit as it returns
    EXPECT_EQ(sources->abandons, 1);
    sources->wakeSleeper();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sampler->isRunning());
}
