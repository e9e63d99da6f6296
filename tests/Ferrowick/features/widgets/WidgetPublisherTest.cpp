/*
 * Drives the publisher that keeps a small JSON-named file up to date for the desktop widget and
 * asks for a reload when its content changes meaningfully. Fixture moves the clock by hand,
 * publishes, waits for the utility pool and reads the file back, so the timing rules are tested
 * without real waiting. Three times matter: the last look, the last change that counted and the
 * last file write. The later tests build the document directly from its inputs, and the final one
 * goes through a whole model, from a published pass to the servers in the file.
 */
#include "Ferrowick/features/widgets/WidgetPublisher.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "Platform/files/Paths.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

using Core::Date;
using Core::PortHealth;
using Core::WidgetSnapshot;

namespace {

Core::AppGroup group(const QString &name, quint64 footprint)
{
    Core::AppGroup g;
    g.key = "/opt/" + name;
    g.name = name;
    g.footprint = footprint;
    return g;
}

PortRow row(quint16 port, const QString &owner, PortHealth health, std::optional<QString> container = {})
{
    PortRow r;
    // The second field is the pid, derived from the port so that rows on different ports have
    // different owners: port 3000 gets pid 3100.
    r.port = Core::ListeningPort{port, 100 + port, true, false};
    r.ownerName = owner;
    r.health = health;
    r.container = container;
    return r;
}

Core::MemoryStats memoryWith(quint64 used)
{
    Core::MemoryStats m = Core::MemoryStats::zero;
    // With a total of 100000, every 1000 used is one percent, which makes the drift steps in the
    // tests easy to read.
    m.total = 100000;
    m.used = used;
    return m;
}

QList<Core::AppGroup> twoApps() { return {group("Editor", 3000), group("Browser", 2000)}; }

Core::VitalsSample vitals()
{
    Core::VitalsSample v;
    v.diskFree = 40000;
    v.diskTotal = 100000;
    return v;
}

// A publisher with a hand-moved clock and a counter of reload requests.
struct Fixture {
    // Members are built in this order and destroyed in reverse. The home comes first so that paths
    // resolve inside it, and the clock and counter exist before the publisher, whose callbacks
    // reach them through this.
    TempHome home;
    Date now{1'700'000'000};
    std::atomic<int> reloads{0};
    WidgetPublisher publisher{[this] { return now; }, [this] { ++reloads; }};
    QList<PortRow> rows{row(3000, "node", PortHealth::healthy(200))};

    QString file() const { return Platform::Paths::fromEnvironment().groupContainer() + "/widget.json"; }

    // Publishes at `seconds` after the start and waits for the write.
    void publishAt(double seconds, quint64 used = 50000)
    {
        now = Date{1'700'000'000 + seconds};
        // The rows are passed as a callback that reads the member when called, so a test can
        // change the list between two calls.
        publisher.publish(memoryWith(used), twoApps(), vitals(), [this] { return rows; });
        // The file is written on the utility pool. Without this wait a test could read the old
        // file, or none.
        Pools::utility()->waitForDone();
    }

    // Empty when the file cannot be opened, as before the first write.
    std::optional<WidgetSnapshot> written() const
    {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return WidgetSnapshot::decode(f.readAll());
    }
};

} // namespace

TEST(WidgetPublisher, FirstCallWritesADecodableFileInAPrivateFolderAndReloads)
{
    Fixture f;
    // The folder must not exist yet, or the mode check below would test a folder the publisher did
    // not make.
    ASSERT_FALSE(QFileInfo::exists(Platform::Paths::fromEnvironment().appSupport()));
    f.publishAt(0);

    const auto doc = f.written();
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc, f.publisher.last());
    EXPECT_EQ(doc->at, f.now);
    EXPECT_EQ(doc->memoryUsed, 50000u);
    EXPECT_EQ(doc->diskTotal, 100000u);
    EXPECT_EQ(f.reloads.load(), 1);

    for (const QString &folder :
         {Platform::Paths::fromEnvironment().appSupport(), Platform::Paths::fromEnvironment().groupContainer()}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: access for the owner and
        // nobody else.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    // Hidden files are listed too, so a temporary file left behind by the write would show up
    // here.
    EXPECT_EQ(QDir(Platform::Paths::fromEnvironment().groupContainer()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"widget.json"});
}

TEST(WidgetPublisher, LooksAtMostOnceAMinute)
{
    Fixture f;
    f.publishAt(0);
    f.publishAt(59.9, 90000); // a big change, but too soon
    EXPECT_EQ(f.publisher.lastWrite(), Date{1'700'000'000});
    EXPECT_EQ(f.written()->memoryUsed, 50000u);
    EXPECT_EQ(f.reloads.load(), 1);

    // Exactly 60 seconds is enough, and the change passed over at 59.9 is picked up now because
    // the comparison is still with the 50000 written first.
    f.publishAt(60, 90000);
    EXPECT_EQ(f.written()->memoryUsed, 90000u);
    EXPECT_EQ(f.publisher.last()->memoryUsed, 90000u);
    EXPECT_EQ(f.reloads.load(), 2);
}

TEST(WidgetPublisher, SteadyContentIsRewrittenEveryTenMinutesWithoutReload)
{
    Fixture f;
    f.publishAt(0);
    // Nine looks, from 60 to 540 seconds, find the same content and leave the file with its first
    // timestamp.
    for (double t = 60; t < 600; t += 60) {
        f.publishAt(t);
        EXPECT_EQ(f.written()->at, Date{1'700'000'000}) << t;
    }
    f.publishAt(600);
    EXPECT_EQ(f.written()->at, Date{1'700'000'600});
    EXPECT_EQ(f.reloads.load(), 1);
    // The heartbeat neither moves the change base nor the reload count.
    EXPECT_EQ(f.publisher.last()->at, Date{1'700'000'000});
    EXPECT_EQ(f.publisher.lastFileWrite(), Date{1'700'000'600});
}

TEST(WidgetPublisher, SmallDriftCountsOnceItsDistanceFromTheLastChangeIsMeaningful)
{
    Fixture f;
    f.publishAt(0, 50000);
    f.publishAt(60, 51000); // 1 %
    EXPECT_EQ(f.reloads.load(), 1);
    // Only one percent above the previous look, but 52000 is two percent of the total away from
    // the 50000 that last counted. Measuring from the previous look would let a slow drift go
    // unnoticed forever.
    f.publishAt(120, 52000); // 2 % from the last change
    EXPECT_EQ(f.reloads.load(), 2);
    EXPECT_EQ(f.written()->memoryUsed, 52000u);
    EXPECT_EQ(f.publisher.lastFileWrite(), Date{1'700'000'120});
}

TEST(WidgetPublisher, ServerListChangeWritesAndReloads)
{
    Fixture f;
    f.publishAt(0);
    // Memory and apps stay the same, so the added row alone has to cause the write and the reload.
    f.rows << row(5432, "postgres", PortHealth::service("PostgreSQL"));
    f.publishAt(60);
    EXPECT_EQ(f.written()->servers.size(), 2);
    EXPECT_EQ(f.reloads.load(), 2);
}

TEST(WidgetPublisher, FileIsReplacedNotRewrittenInPlace)
{
    Fixture f;
    f.publishAt(0);
    // A second name for the first file keeps the first content: the new
    // document arrived under a new inode by rename.
    const QString before = f.file() + ".before";
    ASSERT_EQ(::link(QFile::encodeName(f.file()).constData(), QFile::encodeName(before).constData()), 0);
    f.publishAt(60, 90000);
    QFile old(before);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Had the file been rewritten in place, both names would share the new content and this would
    // read 90000.
    EXPECT_EQ(WidgetSnapshot::decode(old.readAll())->memoryUsed, 50000u);
    EXPECT_EQ(f.written()->memoryUsed, 90000u);
}

TEST(WidgetPublisher, DocumentFromSnapshotVitalsAndRows)
{
    Core::MemoryStats memory = memoryWith(50000);
    memory.pressure = Core::PressureLevel::critical;
    const QList<PortRow> rows{
        row(3000, "node", PortHealth::healthy(200)),
        row(5432, "postgres", PortHealth::service("PostgreSQL"), QString("db-1")),
        row(8000, "python3", PortHealth::unhealthy("refused")),
        row(8080, "java", PortHealth::unknown()),
    };
    const WidgetSnapshot doc = WidgetPublisher::document(memory, twoApps(), vitals(), rows, Date{5});
    EXPECT_EQ(doc.at, Date{5});
    EXPECT_EQ(doc.pressure, 2); // the position, not the kernel's 4
    EXPECT_EQ(doc.diskFree, 40000u);
    EXPECT_EQ(doc.topApps, (QList<WidgetSnapshot::App>{{"Editor", 3000}, {"Browser", 2000}}));
    // A healthy answer or a recognised service counts as up; refused and unknown do not. The
    // container name replaces the owner where there is one, so port 5432 is listed as "db-1" and
    // not "postgres".
    EXPECT_EQ(doc.servers,
              (QList<WidgetSnapshot::Server>{
                  {3000, "node", true}, {5432, "db-1", true}, {8000, "python3", false}, {8080, "java", false}}));
}

TEST(WidgetPublisher, DocumentKeepsThreeAppsAndSixServers)
{
    QList<Core::AppGroup> groups = twoApps();
    for (int i = 0; i < 5; ++i)
        groups << group(QString("App%1").arg(i), 10 - i);
    QList<PortRow> rows;
    // Ten rows, ports 3000 to 3009; the first six are kept, which ends the list at 3005.
    for (quint16 p = 3000; p < 3010; ++p)
        rows << row(p, "node", PortHealth::unknown());
    const WidgetSnapshot doc = WidgetPublisher::document(memoryWith(1), groups, {}, rows, Date{});
    EXPECT_EQ(doc.topApps.size(), 3);
    EXPECT_EQ(doc.topApps.last().name, "App0");
    ASSERT_EQ(doc.servers.size(), 6);
    EXPECT_EQ(doc.servers.last().port, 3005);
    EXPECT_EQ(doc.diskTotal, 0u); // no vitals reading: zeroes
}

TEST(WidgetPublisher, TheWidgetsModuleListsServersThroughTheLocalhostStore)
{
    // Used here for its home and its file reader; the file is written by the model's own
    // publisher, not by the fixture's.
    Fixture f;
    Platform::UserDefaults::resetStandard(f.home.configHome() + "/Ferrowick/Ferrowick.conf");
    TestEnvironment services;
    AppEnvironment environment = services.environment();
    // Has to be set before the model is made, since the model is constructed from this
    // environment.
    environment.writesWidgetFile = true;
    AppModel model(environment);
    installFeatures(model);
    Machine s;
    s.time = Date{1'700'000'000};
    s.memory = memoryWith(50000);
    s.groups = twoApps();
    s.processes = {Core::ProcessSample{}, Core::ProcessSample{}};
    s.processes[0].pid = 41;
    s.processes[0].name = "node";
    s.processes[1].pid = 42;
    s.processes[1].name = "java";
    // Ports are given in falling order and expected in rising order. Names come from the process
    // with the matching pid, and 8080 has no health entry, so it is listed as not up.
    Pass pass = passOf(s, {Core::ListeningPort{8080, 42, true, false}, Core::ListeningPort{3000, 41, true, false}},
                       {{3000, PortHealth::healthy(200)}});
    pass.readings.put(vitals());
    model.passes().publish(pass); // the store builds its rows from the pass
    Pools::utility()->waitForDone();
    EXPECT_EQ(f.written()->servers, (QList<WidgetSnapshot::Server>{{3000, "node", true}, {8080, "java", false}}));
}
