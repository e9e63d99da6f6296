#include "ChildProcesses.h"
#include "Core/ByteCount.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/features/overview/ui/OverviewView.h"
#include "Ferrowick/ui/Sparkline.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/ProcTable.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include "Ferrowick/ui/Theme.h"
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ModelBuilders;

namespace {

constexpr quint64 GiB = 1024ull * 1024 * 1024;

Core::MemoryStats memory(quint64 used, quint64 total, Core::PressureLevel pressure = Core::PressureLevel::normal,
                         quint64 swap = 0)
{
    Core::MemoryStats m;
    m.total = total;
    m.used = used;
    m.swapUsed = swap;
    m.pressure = pressure;
    return m;
}

Snapshot snapshotWith(int groups, int orphans, QList<quint16> ports)
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.memory = memory(6 * GiB, 16 * GiB);
    for (int i = 0; i < groups; ++i)
        s.groups << group(QStringLiteral("app%1").arg(i), quint64(groups - i) * 300'000'000ull, 5000 + i);
    for (int i = 0; i < orphans; ++i)
        s.orphans << orphan(6000 + i);
    for (quint16 port : ports) {
        Core::ProcessSample p;
        p.pid = 7000 + port;
        p.name = QStringLiteral("server%1").arg(port);
        s.processes << p;
        s.ports << Core::ListeningPort{port, p.pid, true, false};
        s.health.insert(port, Core::PortHealth::healthy(200));
    }
    return s;
}

Core::Container container(const QString &name, const QString &state)
{
    Core::Container c;
    c.id = name;
    c.name = name;
    c.state = state;
    return c;
}

} // namespace

TEST(OverviewView, VerdictTable)
{
    using P = Core::PressureLevel;
    struct Row {
        const char *name;
        Core::MemoryStats stats;
        QString verdict;
    };
    TestTable::forEach<Row>(
        {
            {"before the first reading", memory(0, 0), "Plenty of headroom"},
            {"exactly 0.85 used", memory(85, 100), "Plenty of headroom"},
            {"just over 0.85", memory(851, 1000), "Memory is full but healthy"},
            {"almost all used", memory(16 * GiB - 1, 16 * GiB), "Memory is full but healthy"},
            {"warning beats a small share", memory(1, 100, P::warning), "Memory is under pressure"},
            {"warning before any reading", memory(0, 0, P::warning), "Memory is under pressure"},
            {"critical", memory(99, 100, P::critical), "Memory is critically low"},
            {"critical with little used", memory(1, 100, P::critical), "Memory is critically low"},
        },
        [](const Row &r) { EXPECT_EQ(OverviewView::verdict(r.stats), r.verdict); });
}

TEST(OverviewView, MemoryDetailsInGigabytesWithOneDecimal)
{
    EXPECT_EQ(OverviewView::memoryDetails(memory(0, 0)), "0.0 GB of 0.0 GB used \u00B7 0.0 GB swap");
    EXPECT_EQ(OverviewView::memoryDetails(memory(8 * GiB + GiB / 4, 16 * GiB, Core::PressureLevel::normal, GiB / 2)),
              "8.3 GB of 16.0 GB used \u00B7 0.5 GB swap");
}

TEST(OverviewView, QuickActionTitles)
{
    EXPECT_EQ(OverviewView::quitAppTitle({}), std::nullopt);
    EXPECT_EQ(OverviewView::quitAppTitle({group("Slack", 3 * GiB / 2), group("Mail", GiB)}), "Quit Slack (1.5 GB)");
    EXPECT_EQ(OverviewView::quitOrphansTitle({}), std::nullopt);
    EXPECT_EQ(OverviewView::quitOrphansTitle({orphan(10)}), "Quit 1 orphan");
    EXPECT_EQ(OverviewView::quitOrphansTitle({orphan(10), orphan(11), orphan(12)}), "Quit 3 orphans");

    // The orphans as the snapshot saw them, start times included.
    const Core::Date start = Core::Date{1'700'000'000.0};
    const QList<ProcessControl::Target> targets = OverviewView::orphanTargets({orphan(10, start), orphan(11)});
    EXPECT_EQ(targets, (QList<ProcessControl::Target>{{10, start}, {11, Core::Date{}}}));
}

TEST(OverviewView, TileTableAndValues)
{
    const auto &tiles = OverviewView::tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].title, "CPU");
    EXPECT_EQ(tiles[0].maxValue, 1.0);
    EXPECT_EQ(tiles[1].title, "GPU");
    EXPECT_EQ(tiles[1].maxValue, 1.0);
    EXPECT_EQ(tiles[2].title, "Network");
    EXPECT_EQ(tiles[2].maxValue, std::nullopt);
    EXPECT_EQ(tiles[3].title, "Disk");
    EXPECT_EQ(tiles[3].section, Section::clean);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tiles[i].section, Section::vitals);

    Core::VitalsSample v;
    v.cpu = 0.423;
    v.netInPerSec = 1572864.9; // truncated to whole bytes first
    v.diskFree = 100 * GiB;
    EXPECT_EQ(OverviewView::tileValue(OverviewView::cpuTile, v), "42%");
    EXPECT_EQ(OverviewView::tileValue(OverviewView::gpuTile, v), "\u2014");
    v.gpu = 0.125;
    EXPECT_EQ(OverviewView::tileValue(OverviewView::gpuTile, v), "13%");
    EXPECT_EQ(OverviewView::tileValue(OverviewView::networkTile, v), "1.5 MB/s");
    EXPECT_EQ(OverviewView::tileValue(OverviewView::diskTile, v), "100 GB free");

    struct Row {
        double rate;
        QString text;
    };
    TestTable::forEach<Row>({{0, "0 KB/s"},
                             {-5, "0 KB/s"},
                             {std::nan(""), "0 KB/s"},
                             {512, "1 KB/s"},
                             {1e30, Core::ByteCount::binaryKBtoGB(quint64(std::numeric_limits<qint64>::max())) + "/s"}},
                            [](const Row &r) { EXPECT_EQ(OverviewView::networkText(r.rate), r.text); });
}

TEST(OverviewView, ContainersAndReclaimableLines)
{
    struct Row {
        const char *name;
        bool installed;
        std::optional<bool> available;
        QList<Core::Container> containers;
        QString text;
    };
    TestTable::forEach<Row>(
        {
            {"no docker", false, false, {}, "Docker isn't installed."},
            {"not installed wins", false, std::nullopt, {}, "Docker isn't installed."},
            {"engine down", true, false, {container("db", "running")}, "Docker isn't running."},
            {"first probe not finished", true, std::nullopt, {}, "0 running \u00B7 0 stopped"},
            {"paused and exited count as stopped", true, true,
             {container("a", "running"), container("b", "paused"), container("c", "exited"), container("d", "Running")},
             "1 running \u00B7 3 stopped"},
        },
        [](const Row &r) {
            EXPECT_EQ(OverviewView::containersText(r.installed, r.available, r.containers), r.text);
        });

    EXPECT_EQ(OverviewView::reclaimableText(false, false, 0), "Open Clean to measure caches.");
    EXPECT_EQ(OverviewView::reclaimableText(false, true, 3 * GiB / 2), "1.5 GB in dev caches");
    EXPECT_EQ(OverviewView::reclaimableText(true, true, 3 * GiB / 2), "Measuring dev caches…");
    EXPECT_EQ(OverviewView::reclaimableText(true, false, 0), "Measuring dev caches…");
}

TEST(OverviewView, CardsShowTheSnapshot)
{
    AppModel &model = freshSharedModel();
    model.setSnapshot(snapshotWith(7, 3, {9000, 3000, 5173, 8080, 4000, 6000, 7000, 8000, 5000}));
    OverviewView view(model);

    EXPECT_EQ(view.verdictLabel()->text(), "Plenty of headroom");
    EXPECT_EQ(view.detailsLabel()->text(), "6.0 GB of 16.0 GB used \u00B7 0.0 GB swap");
    EXPECT_EQ(view.memoryRing()->stats(), model.snapshot().memory);
    EXPECT_FALSE(view.quitAppButton()->isHidden());
    EXPECT_EQ(view.quitAppButton()->text(), "Quit app0 (" + Core::ByteCount::memory(2'100'000'000ull) + ")");
    EXPECT_EQ(view.quitOrphansButton()->text(), "Quit 3 orphans");

    // Five of seven apps, heaviest first; five of nine servers, by port.
    const QStringList apps = view.heaviestLines();
    ASSERT_EQ(apps.size(), 5);
    EXPECT_EQ(apps.first(), "app0 " + Core::ByteCount::memory(2'100'000'000ull));
    EXPECT_EQ(apps.last(), "app4 " + Core::ByteCount::memory(900'000'000ull));
    EXPECT_EQ(view.serverLines(),
              (QStringList{":3000 server3000", ":4000 server4000", ":5000 server5000", ":5173 server5173",
                           ":6000 server6000"}));
    const auto open = view.openServerButtons();
    ASSERT_EQ(open.size(), 5);
    EXPECT_EQ(open.first()->toolTip(), "Open in Browser");
    EXPECT_EQ(open.first()->accessibleName(), "Open localhost:3000 in browser");

    // Stores that are not running yet show their empty states; whether a
    // docker tool exists is this machine's business.
    EXPECT_EQ(view.containersLine(), model.docker().installed() ? QStringLiteral("0 running \u00B7 0 stopped")
                                                                : QStringLiteral("Docker isn't installed."));
    EXPECT_EQ(view.reclaimableLine(), "Open Clean to measure caches.");

    // Fewer rows, and the empty states.
    Snapshot quiet = snapshotWith(2, 1, {});
    model.setSnapshot(quiet);
    view.refresh();
    EXPECT_EQ(view.heaviestLines().size(), 2);
    EXPECT_EQ(view.serverLines(), QStringList{"Nothing listening."});
    EXPECT_TRUE(view.openServerButtons().isEmpty());
    EXPECT_EQ(view.quitOrphansButton()->text(), "Quit 1 orphan");

    model.setSnapshot(snapshotWith(0, 0, {}));
    view.refresh();
    EXPECT_TRUE(view.heaviestLines().isEmpty());
    EXPECT_TRUE(view.quitAppButton()->isHidden());
    EXPECT_TRUE(view.quitOrphansButton()->isHidden());
}

TEST(OverviewView, TilesShowTheVitalsAndOpenTheirPages)
{
    AppModel &model = freshSharedModel();
    VitalsStore &vitals = model.vitals();
    Core::VitalsSample a;
    a.cpu = 0.25;
    a.netInPerSec = 2048;
    a.diskWritePerSec = 10;
    Core::VitalsSample b = a;
    b.cpu = 0.5;
    b.diskWritePerSec = 30;
    vitals.ingest(a, model.snapshot().memory);
    vitals.ingest(b, model.snapshot().memory);
    OverviewView view(model);

    EXPECT_EQ(view.tileValueLabel(OverviewView::cpuTile)->text(), "50%");
    EXPECT_EQ(view.tileValueLabel(OverviewView::gpuTile)->text(), "\u2014");
    EXPECT_EQ(view.tileValueLabel(OverviewView::networkTile)->text(), "2 KB/s");
    const QList<double> cpu = view.tileSparkline(OverviewView::cpuTile)->values();
    EXPECT_EQ(cpu.mid(cpu.size() - 2), (QList<double>{0.25, 0.5}));
    EXPECT_EQ(view.tileSparkline(OverviewView::cpuTile)->maxValue(), 1.0);
    EXPECT_EQ(view.tileSparkline(OverviewView::diskTile)->values(), vitals.diskWrite().elements());
    EXPECT_EQ(view.tileSparkline(OverviewView::diskTile)->maxValue(), std::nullopt);
    // No GPU reading: the dash, and the sparkline still draws the GPU history.
    EXPECT_EQ(view.tileSparkline(OverviewView::gpuTile)->values(), vitals.gpu().elements());

    view.tileButton(OverviewView::diskTile)->click();
    EXPECT_EQ(model.selection(), Section::clean);
    for (auto tile : {OverviewView::cpuTile, OverviewView::gpuTile, OverviewView::networkTile}) {
        model.setSelection(Section::overview);
        view.tileButton(tile)->click();
        EXPECT_EQ(model.selection(), Section::vitals);
    }
}

namespace {

// The page's quick actions on processes the test starts: each goes only to
// the process the page showed.
class OverviewQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TempHome home; // the workspace reads desktop entries from a scratch home
        Workspace::shared();
    }
};

const QString answersTerm =
    QStringLiteral("trap 'echo > got; exit 0' TERM; echo > ready; while :; do sleep 0.1; done");

bool endedByTerm(ChildProcesses::Shell &shell, const QTemporaryDir &dir)
{
    return shell.process.waitForFinished(10000) && shell.process.exitStatus() == QProcess::NormalExit &&
           QFile::exists(dir.path() + "/got");
}

} // namespace

TEST_F(OverviewQuitTest, QuickActionsEndWhatThePageShowed)
{
    QTemporaryDir appDir, orphanDir;
    ChildProcesses::Shell app(answersTerm, appDir.path());
    ChildProcesses::Shell stray(answersTerm, orphanDir.path());
    ASSERT_TRUE(app.started && stray.started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(appDir.path() + "/ready"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(orphanDir.path() + "/ready"); }, 10000));
    const auto startOf = [](qint32 pid) { return Platform::ProcTable::readProcess(pid)->startTime; };

    AppModel &model = freshSharedModel();
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.groups << group(QStringLiteral("sh"), GiB, app.pid(), startOf(app.pid()));
    s.orphans << orphan(stray.pid(), startOf(stray.pid()));
    model.setSnapshot(s);
    OverviewView view(model);
    // A newer pass without them does not change what the buttons act on
    // until the page redraws.
    model.setSnapshot(Snapshot::empty(Core::Date::now()));

    view.quitAppButton()->click();
    view.quitOrphansButton()->click();
    EXPECT_TRUE(endedByTerm(app, appDir));
    EXPECT_TRUE(endedByTerm(stray, orphanDir));
}

TEST(OverviewView, SecondaryTextFollowsAnAppearanceChange)
{
    AppModel &model = freshSharedModel();
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    const QPalette before = app.palette();
    OverviewView view(model);
    for (bool dark : {true, false, true}) {
        Theme::applyPalette(app, dark);
        QCoreApplication::processEvents(); // the new palette reaches widgets through events
        const QPalette now = view.detailsLabel()->palette();
        EXPECT_EQ(Theme::isDark(now), dark);
        EXPECT_EQ(now.color(QPalette::WindowText), Theme::secondary(now));
    }
    app.setPalette(before);
}
