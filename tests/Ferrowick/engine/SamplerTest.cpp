#include "Ferrowick/engine/Sampler.h"
#include "FakeSources.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ProjectFolders.h"
#include "common/Table.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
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

// A reading of a source of the tests' own: the pass it was read in, and
// what the source read of the readings before it.
struct Counted {
    qint64 tick = 0;
    qint64 seen = -1; // the tick of the Counted reading of `after`, in the same pass
    friend bool operator==(const Counted &, const Counted &) = default;
};
struct Later {
    qint64 seenTick = -1;
    bool seenFresh = false;
    friend bool operator==(const Later &, const Later &) = default;
};

// Reads on its cadence and counts on which passes, and on which threads.
class CountingSource final : public PassSource {
public:
    explicit CountingSource(Cadence cadence = {}) : cadence_(cadence) {}
    QString name() const override { return QStringLiteral("counting"); }
    QList<PartType> produces() const override { return partTypes<Counted>(); }
    Cadence cadence() const override { return cadence_; }
    void prepare() override { prepareThreads << QThread::currentThread(); }
    bool dueAnyway() const override { return every; }
    void read(PassWork &work) override
    {
        readTicks << work.tick();
        readThreads << QThread::currentThread();
        work.put(Counted{work.tick()});
    }
    void abandon() override { ++abandons; }

    Cadence cadence_;
    bool every = false;
    QList<qint64> readTicks;
    QList<QThread *> prepareThreads;
    QList<QThread *> readThreads;
    int abandons = 0;
};

// Reads what the counting source put in the same pass.
class LaterSource final : public PassSource {
public:
    QString name() const override { return QStringLiteral("later"); }
    QList<PartType> produces() const override { return partTypes<Later>(); }
    QList<PartType> reads() const override { return partTypes<Counted>(); }
    void read(PassWork &work) override
    {
        const Counted *counted = work.reading<Counted>();
        work.put(Later{counted ? counted->tick : -1, work.fresh<Counted>()});
    }
};

// Puts the project folders every pass, as the projects feature does.
class FoldersSource final : public PassSource {
public:
    QStringList roots;
    QString name() const override { return QStringLiteral("folders"); }
    QList<PartType> produces() const override { return partTypes<ProjectFolders>(); }
    void read(PassWork &work) override { work.put(ProjectFolders{roots}); }
};

// Holds the pass on the worker, after the session's parts are found, until
// the test lets it go.
class HeldSource final : public PassSource {
public:
    std::atomic<bool> reached = false;
    QSemaphore gate;
    QString name() const override { return QStringLiteral("held"); }
    QList<PartType> produces() const override { return {}; }
    void read(PassWork &) override
    {
        reached = true;
        gate.acquire();
    }
};

struct SamplerFixture : ::testing::Test {
    PassFeed feed;
    FakeSources *sources = new FakeSources;
    std::unique_ptr<Sampler> sampler = std::make_unique<Sampler>(feed, std::unique_ptr<SamplerSources>(sources));
    QList<qint64> handled; // the ticks the handler saw
    int notified = 0;

    void SetUp() override
    {
        sources->processes.processes = {process(100, 1, "/usr/bin/node", 300),
                                        process(4242, 1, "/opt/ferrowick/ferrowick", 500)};
        sources->memory = Core::MemoryStats::zero;
        sources->memory.total = 10000;
        sources->memory.used = 1000;
        feed.onPass([this](const Pass &pass) { handled << pass.snapshot.tick; });
        QObject::connect(&feed, &PassFeed::snapshotChanged, [this] { ++notified; });
    }

    CountingSource &addCounting(PassSource::Cadence cadence = {})
    {
        auto source = std::make_unique<CountingSource>(cadence);
        CountingSource &added = *source;
        feed.addSource(std::move(source));
        return added;
    }
    void pass(bool force = false) { QCoro::waitFor(sampler->tick(force)); }
    QList<qint32> orphans() const
    {
        QList<qint32> pids;
        for (const auto &o : feed.snapshot().orphans)
            pids << o.process.pid;
        return pids;
    }
};

} // namespace

TEST_F(SamplerFixture, APassBuildsTheSnapshotOffTheGuiThreadAndDeliversItOnce)
{
    CountingSource &counting = addCounting();
    pass();
    const Snapshot &s = feed.snapshot();
    EXPECT_EQ(s.tick, 1);
    EXPECT_EQ(sources->launchdTicks, QList<qint64>{1});
    // Our own process is in the process list but never in a group.
    EXPECT_EQ(s.processes.size(), 2);
    for (const auto &g : s.groups)
        EXPECT_FALSE(g.pids.contains(4242));
    EXPECT_EQ(s.unknownFootprint, 200u);
    // One delivery: the handler once, then the views once.
    EXPECT_EQ(handled, QList<qint64>{1});
    EXPECT_EQ(notified, 1);
    // Sources take what they need on the GUI thread and read on the worker.
    ASSERT_EQ(counting.readThreads.size(), 1);
    EXPECT_EQ(counting.prepareThreads, QList<QThread *>{QThread::currentThread()});
    EXPECT_NE(counting.readThreads[0], QThread::currentThread());
    EXPECT_EQ(feed.latest().reading<Counted>()->tick, 1);
}

TEST_F(SamplerFixture, ASourceReadsOnItsCadenceShownAndHiddenAndWhenForced)
{
    // As the listening ports are read: every third pass while shown, every
    // pass while hidden, and on a forced pass.
    CountingSource &counting = addCounting({3, 1});
    for (int i = 0; i < 4; ++i)
        pass();
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 4}));
    EXPECT_TRUE(feed.latest().readings.fresh<Counted>());
    pass();
    // Not due: the last reading is carried, neither fresh nor changed.
    EXPECT_EQ(feed.latest().reading<Counted>()->tick, 4);
    EXPECT_FALSE(feed.latest().readings.fresh<Counted>());
    EXPECT_FALSE(feed.latest().readings.changed<Counted>());
    pass(true);
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 4, 6}));
    feed.setShown(false);
    pass();
    pass();
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 4, 6, 7, 8}));
}

TEST_F(SamplerFixture, ASourceThatAsksIsReadOnEveryPass)
{
    // As the ports are while none was found.
    CountingSource &counting = addCounting({3, 1});
    counting.every = true;
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 2, 3}));
}

TEST_F(SamplerFixture, ASourceReadsAfterTheSourcesWhoseReadingsItReads)
{
    feed.addSource(std::make_unique<LaterSource>()); // added first
    CountingSource &counting = addCounting({2, 2});
    ASSERT_EQ(feed.orderSources(), std::nullopt);
    pass();
    EXPECT_EQ(feed.latest().reading<Later>()->seenTick, 1);
    EXPECT_TRUE(feed.latest().reading<Later>()->seenFresh);
    pass(); // the counting source is not due: the later one sees its last reading
    EXPECT_EQ(feed.latest().reading<Later>()->seenTick, 1);
    EXPECT_FALSE(feed.latest().reading<Later>()->seenFresh);
    EXPECT_EQ(counting.readTicks, QList<qint64>{1});
}

TEST_F(SamplerFixture, SourcesThatCannotBeOrderedAreAnErrorWithItsMessage)
{
    feed.addSource(std::make_unique<LaterSource>());
    EXPECT_EQ(feed.orderSources(), QString::fromUtf8("The source \u201clater\u201d reads \u201cCounted\u201d, which no "
                                                     "source produces."));
    addCounting();
    addCounting();
    EXPECT_EQ(feed.orderSources(), QString::fromUtf8("The reading \u201cCounted\u201d is produced by both "
                                                     "\u201ccounting\u201d and \u201ccounting\u201d."));
}

TEST_F(SamplerFixture, WhatChangedIsToldPartByPart)
{
    addCounting();
    pass();
    ASSERT_EQ(orphans(), QList<qint32>{100});
    EXPECT_TRUE(feed.latest().changed.groups);
    // The same machine again: only the reading that holds the pass number
    // differs.
    pass();
    const Pass::Changes &changed = feed.latest().changed;
    EXPECT_FALSE(changed.memory);
    EXPECT_FALSE(changed.groups);
    EXPECT_FALSE(changed.orphans);
    EXPECT_FALSE(changed.processes);
    EXPECT_TRUE(feed.latest().readings.changed<Counted>());
    // More memory in use and our own process grown: the processes change,
    // not the groups or orphans it is left out of.
    sources->memory.used = 2000;
    sources->processes.processes[1].footprint = 900;
    pass();
    EXPECT_TRUE(feed.latest().changed.memory);
    EXPECT_TRUE(feed.latest().changed.processes);
    EXPECT_FALSE(feed.latest().changed.groups);
    EXPECT_FALSE(feed.latest().changed.orphans);
    sources->processes.processes[0].footprint = 900;
    pass();
    EXPECT_TRUE(feed.latest().changed.groups);
    EXPECT_TRUE(feed.latest().changed.orphans);
}

TEST_F(SamplerFixture, UnknownFootprintIsZeroWhenProcessesAddUpToMore)
{
    sources->memory.used = 100;
    pass();
    EXPECT_EQ(feed.snapshot().unknownFootprint, 0u);
}

TEST_F(SamplerFixture, TheWorkspaceLearnsThePassesApplicationsBeforeAnyHandler)
{
    Workspace workspace{Platform::DesktopApps::Index{}};
    sampler = std::make_unique<Sampler>(feed, std::unique_ptr<SamplerSources>(sources = new FakeSources), &workspace);
    sources->processes.processes = {process(100, 1, "/usr/bin/node", 300)};
    RunningApplication node;
    node.pid = 100;
    node.bundleID = QStringLiteral("org.example.Node");
    node.name = QStringLiteral("Node App");
    sources->processes.apps = {node.descriptor()};
    sources->processes.desktop = Workspace::Tracker::Applications{{node}, std::nullopt};
    QSignalSpy launched(&workspace, &Workspace::didLaunchApplication);
    qsizetype appsAtHandler = -1;
    feed.onPass([&](const Pass &) { appsAtHandler = workspace.runningApplications().size(); });
    pass();
    EXPECT_EQ(appsAtHandler, 1);
    EXPECT_EQ(launched.count(), 1);
    // Grouped under the application in the same pass.
    const auto &groups = feed.snapshot().groups;
    EXPECT_TRUE(std::any_of(groups.cbegin(), groups.cend(), [](const Core::AppGroup &g) {
        return g.bundleID == QStringLiteral("org.example.Node") && g.pids.contains(100);
    }));
}

TEST_F(SamplerFixture, AForcedPassWaitsForThePassInProgress)
{
    sources->holdProcesses = true;
    auto first = sampler->tick(false);
    auto forced = sampler->tick(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled.isEmpty());
    sources->holdProcesses = false;
    sources->release();
    QCoro::waitFor(std::move(forced));
    EXPECT_EQ(handled, (QList<qint64>{1, 2}));
}

TEST_F(SamplerFixture, LoopSleepsTwoSecondsWhileShownAndTenWhileHidden)
{
    QSignalSpy passes(sampler.get(), &Sampler::passFinished);
    sampler->start();
    sampler->start(); // a second start does nothing
    ASSERT_TRUE(passes.count() >= 1 || passes.wait(2000));
    // The pause is the worker's, before the next pass.
    ASSERT_TRUE(QTest::qWaitFor([this] { return sources->sleeps().size() == 1; }, 5000));
    EXPECT_EQ(sources->sleeps()[0], std::chrono::milliseconds(2000));
    EXPECT_EQ(passes.count(), 1);
    feed.setShown(false);
    sources->wakeSleeper();
    ASSERT_TRUE(passes.wait(2000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return sources->sleeps().size() == 2; }, 5000));
    EXPECT_EQ(sources->sleeps()[1], std::chrono::milliseconds(10000));
    EXPECT_EQ(passes.count(), 2);
    // Stopped in its pause, the loop reads no further pass.
    sampler->stop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sampler->isRunning(); }, 5000));
    EXPECT_EQ(handled, (QList<qint64>{1, 2}));
}

// A pass asked for while the loop waits out its pause is not queued behind
// the pause: the loop's pass begins at once, reading every source.
TEST_F(SamplerFixture, APassAskedForCutsThePauseShort)
{
    CountingSource &counting = addCounting({3, 3});
    QSignalSpy passes(sampler.get(), &Sampler::passFinished);
    sampler->start();
    ASSERT_TRUE(passes.count() >= 1 || passes.wait(2000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return sources->sleeps().size() == 1; }, 5000));
    auto asked = sampler->tick(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return handled.size() == 2; }, 5000));
    QCoro::waitFor(std::move(asked));
    EXPECT_EQ(handled, (QList<qint64>{1, 2}));
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 2}));
    // The loop goes on with its own pause, and a pass not asked for reads
    // on the cadence again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return sources->sleeps().size() == 2; }, 5000));
    sources->wakeSleeper();
    ASSERT_TRUE(passes.wait(2000));
    EXPECT_EQ(handled, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(counting.readTicks, (QList<qint64>{1, 2}));
    sampler->stop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sampler->isRunning(); }, 5000));
}

TEST_F(SamplerFixture, AProcessLeftInAProjectFolderOutsideTheHomeIsAnOrphan)
{
    auto folders = std::make_unique<FoldersSource>();
    FoldersSource &projects = *folders;
    feed.addSource(std::move(folders));
    // Not a developer tool, left working in a folder outside the home.
    sources->processes.processes = {process(100, 1, "/opt/tool/tool", 300)};
    sources->processes.processes[0].cwd = QStringLiteral("/srv/code/shop");
    pass();
    EXPECT_TRUE(orphans().isEmpty());
    // The folder holds the user's projects: the user's own files.
    projects.roots = {QStringLiteral("/srv/code")};
    pass();
    EXPECT_EQ(orphans(), QList<qint32>{100});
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
    pass();
    EXPECT_EQ(orphans(), QList<qint32>({100, 200}));

    // Found to be the session's on the next pass, the same table: the
    // orphans changed though the processes did not.
    sources->session = {200};
    bool orphansChanged = false;
    feed.onPass([&orphansChanged](const Pass &pass) { orphansChanged = pass.changed.orphans; });
    pass();
    EXPECT_EQ(orphans(), QList<qint32>{100});
    EXPECT_TRUE(orphansChanged);
    QList<qint32> grouped;
    for (const auto &g : feed.snapshot().groups)
        grouped += g.pids;
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, QList<qint32>({100, 200}));

    pass();
    EXPECT_EQ(orphans(), QList<qint32>{100});
    EXPECT_FALSE(orphansChanged);
}

// The session's parts are found on the worker and become the answer on the
// GUI thread with the pass that shows them: before any handler or view of
// that pass, and not while the pass before is still the one shown.
TEST_F(SamplerFixture, TheSessionsPartsBecomeTheAnswerWithTheirPass)
{
    QSet<qint32> atHandler;
    feed.onPass([&](const Pass &) { atHandler = sources->published; });
    sources->session = {200};
    pass();
    EXPECT_EQ(atHandler, QSet<qint32>{200});

    // A panel restarted under a new pid, found by a pass still reading.
    auto held = std::make_unique<HeldSource>();
    HeldSource &source = *held;
    feed.addSource(std::move(held));
    sources->session = {210};
    auto reading = sampler->tick(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.reached.load(); }, 5000));
    EXPECT_EQ(sources->published, QSet<qint32>{200});
    source.gate.release();
    QCoro::waitFor(std::move(reading));
    EXPECT_EQ(atHandler, QSet<qint32>{210});
    EXPECT_EQ(sources->published, QSet<qint32>{210});
}

TEST_F(SamplerFixture, FerrowicksOwnProgramsAreNeitherOrphansNorGroupsToQuit)
{
    struct Row {
        const char *name;
        QString path;
        QString shortName;
    };
    TestTable::forEach<Row>(
        {{"the application itself", "/opt/ferrowick/ferrowick", "ferrowick"},
         {"the widget host installed beside the application", "/usr/local/bin/ferrowick-widgets", "ferrowick-widge"},
         {"the widget host of a build folder", "/home/dev/ferrowick/build/ferrowick-widgets", "ferrowick-widge"},
         {"the widget host with an unreadable executable", "", "ferrowick-widge"},
         {"the application started from a build folder", "/home/dev/ferrowick/build/Ferrowick", "Ferrowick"}},
        [this](const Row &row) {
            // Left by its terminal in the user's files, like the tool beside
            // it, which is an orphan.
            Core::ProcessSample own = process(row.path.endsWith("/ferrowick") ? 4242 : 300, 1, row.path, 700);
            own.name = row.shortName;
            own.cwd = QStringLiteral("/home/dev/project");
            Core::ProcessSample tool = process(100, 1, QStringLiteral("/opt/tool/tool"), 300);
            tool.cwd = QStringLiteral("/home/dev/project");
            sources->processes.processes = {tool, own};
            pass();
            EXPECT_EQ(orphans(), QList<qint32>{100});
            QList<qint32> grouped;
            for (const auto &g : feed.snapshot().groups)
                grouped += g.pids;
            EXPECT_EQ(grouped, QList<qint32>{100});
        });
}

TEST_F(SamplerFixture, QuittingStopsTheLoopAndAbandonsTheReadingsInFlight)
{
    CountingSource &counting = addCounting();
    QSignalSpy passes(sampler.get(), &Sampler::passFinished);
    sampler->start();
    ASSERT_TRUE(passes.count() >= 1 || passes.wait(2000));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec(); // emits aboutToQuit as it returns
    EXPECT_EQ(sources->abandons, 1);
    EXPECT_EQ(counting.abandons, 1);
    // The pause ends with the loop, whatever its time: nothing more is read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !sampler->isRunning(); }, 5000));
    EXPECT_EQ(handled, QList<qint64>{1});
}
