// The memory history's record: a sample of a pass every 30 s, the names
// recorded for each key, and the file loaded at start and saved at quit.

#include "Ferrowick/features/history/HistoryRecord.h"
#include "ModelBuilders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 MiB = 1ull << 20;

// A record over a history file of its own and a clock in the test's hands.
struct HistoryFixture {
    QTemporaryDir dir;
    QString historyPath = dir.path() + "/history.json";
    double now = 1'700'000'000;
    std::unique_ptr<HistoryRecord> history;

    HistoryFixture() { make(); }
    void make()
    {
        history.reset(); // the old one lets go of the file first
        history = std::make_unique<HistoryRecord>(historyPath, [this] { return Core::Date{now}; });
    }
    // A pass of `groups` with `used` of memory in use, under pressure.
    void step(const QList<Core::AppGroup> &groups, double at, quint64 used = 8ull << 30)
    {
        now = at;
        Core::MemoryStats memory;
        memory.used = used;
        memory.pressure = Core::PressureLevel::warning;
        history->step(memory, groups);
    }
    // Waits for the jobs the record started (append, load).
    bool settle() const
    {
        QDeadlineTimer deadline(10000);
        while (history->busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !history->busy();
    }
    static Core::AppGroup group(const QString &key, const QString &name, quint64 footprint,
                                std::optional<QString> bundleID = std::nullopt)
    {
        return ModelBuilders::keyedGroup(key, name, footprint, std::move(bundleID));
    }
};

} // namespace

TEST(HistoryRecord, HistoryBlockRunsAtMostEveryThirtySeconds)
{
    HistoryFixture f;
    QList<Core::AppGroup> groups;
    for (int i = 0; i < 30; ++i)
        groups.append(
            HistoryFixture::group(QString("tool%1").arg(i), QString("Tool %1").arg(i), quint64(100 - i) * MiB));
    groups[3] = HistoryFixture::group("tool0", "Again", 7 * MiB); // same key later: its footprint counts
    const double t0 = f.now;
    for (double t : {t0, t0 + 2, t0 + 28, t0 + 30, t0 + 58})
        f.step(groups, t);
    ASSERT_TRUE(f.settle());
    const auto &samples = f.history->samples();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].t, Core::Date{t0});
    EXPECT_EQ(samples[1].t, Core::Date{t0 + 30});
    EXPECT_EQ(samples[0].used, 8ull << 30);
    EXPECT_EQ(samples[0].pressure, 2);
    EXPECT_EQ(samples[0].apps.size(), 24); // 25 groups, two sharing a key
    EXPECT_EQ(samples[0].apps.value("tool0"), 7 * MiB);
    EXPECT_FALSE(samples[0].apps.contains("tool25"));
    EXPECT_EQ(f.history->appNames().size(), 29); // names of every group
    EXPECT_EQ(f.history->lastRecorded(), Core::Date{t0 + 30});

    // An empty pass still records memory in use.
    f.step({}, t0 + 60, 5ull << 30);
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.history->samples().last().apps.isEmpty());
    EXPECT_EQ(f.history->samples().last().used, 5ull << 30);
}

// A sample comes back to the application's thread once, with the samples
// that hold it: the thread is not woken again between the append and the
// read.
TEST(HistoryRecord, ASampleComesBackOnce)
{
    HistoryFixture f;
    struct Calls : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::MetaCall;
            return false;
        }
    } calls;
    f.history->installEventFilter(&calls);
    f.step({HistoryFixture::group("tool", "Tool", 100 * MiB)}, f.now);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.history->samples().size(), 1);
    EXPECT_EQ(f.history->samples()[0].apps.value("tool"), 100 * MiB);
    EXPECT_EQ(calls.count, 1);
}

TEST(HistoryRecord, AppNamesPreferTheBundleName)
{
    HistoryFixture f;
    // A group without a bundle id keeps the first name recorded for its key;
    // a group with the bundle id overwrites it.
    f.step({HistoryFixture::group("node", "Node", MiB)}, f.now);
    f.step({HistoryFixture::group("node", "Renamed", MiB)}, f.now + 30);
    EXPECT_EQ(f.history->appNames().value("node"), "Node");
    f.step({HistoryFixture::group("/opt/x", "Bundle", MiB, QString("node"))}, f.now + 30);
    EXPECT_EQ(f.history->appNames().value("node"), "Bundle");
    ASSERT_TRUE(f.settle());
}

// Builds and scripts bring groups under names never seen before at every
// step: the names recorded stay bounded, and every name a page can ask for
// (an app of the samples, a group of the snapshot) stays, with the first
// name recorded for its key.
TEST(HistoryRecord, AppNamesOfAppsLongGoneAreLetGo)
{
    HistoryFixture f;
    QList<Core::AppGroup> heavy;
    for (int i = 0; i < 25; ++i)
        heavy.append(HistoryFixture::group(QString("app%1").arg(i), QString("App %1").arg(i), quint64(1000 - i) * MiB));
    const QString first = heavy[0].name;
    const int steps = 3 * int(HistoryRecord::namesFloor) / 20;
    QList<Core::AppGroup> groups;
    for (int step = 0; step < steps; ++step) {
        groups = heavy;
        if (step > 0)
            groups[0].name = QString("Renamed %1").arg(step);
        for (int j = 0; j < 20; ++j)
            groups.append(HistoryFixture::group(QString("/tmp/build/test-%1-%2").arg(step).arg(j), "test", MiB));
        f.step(groups, f.now + 30);
        ASSERT_TRUE(f.settle());
        ASSERT_LE(f.history->appNames().size(), 2 * HistoryRecord::namesFloor + groups.size());
    }
    const auto &names = f.history->appNames();
    EXPECT_LT(names.size(), steps * 20);
    EXPECT_EQ(names.value("app0"), first);
    for (const Core::HistorySample &sample : f.history->samples())
        for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it)
            EXPECT_TRUE(names.contains(it.key())) << qPrintable(it.key());
    for (const Core::AppGroup &group : std::as_const(groups))
        EXPECT_TRUE(names.contains(HistoryRecord::keyOf(group))) << qPrintable(group.key);
}

TEST(HistoryRecord, HistoryIsLoadedAtStartAndSavedAtQuit)
{
    {
        HistoryFixture f;
        f.step({HistoryFixture::group("node", "Node", MiB)}, f.now);
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.history->save(5000));
        f.make();
        f.history->load();
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.history->samples().size(), 1);
        EXPECT_EQ(f.history->samples()[0].apps.value("node"), MiB);
    }
    {
        // A damaged file: the guard starts with no history and keeps working.
        HistoryFixture f;
        QFile file(f.historyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"not\": [a history");
        file.close();
        f.history->load();
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.history->samples().isEmpty());
        f.step({HistoryFixture::group("node", "Node", MiB)}, f.now);
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.history->samples().size(), 1);
    }
}

TEST(HistoryRecord, ASampleNamesTheHeaviestGroupsByTheirKeys)
{
    Core::MemoryStats memory;
    memory.used = 5ull << 30;
    memory.pressure = Core::PressureLevel::warning;
    QList<Core::AppGroup> groups;
    for (int i = 0; i < 30; ++i) {
        Core::AppGroup g;
        g.key = QStringLiteral("/usr/bin/tool%1").arg(i);
        g.name = QStringLiteral("Tool %1").arg(i);
        g.footprint = quint64(100 - i) << 20;
        if (i == 0)
            g.bundleID = "org.example.First";
        groups << g;
    }
    const Core::HistorySample sample = HistoryRecord::sampleOf(memory, groups, Core::Date{42});
    EXPECT_EQ(sample.t, Core::Date{42});
    EXPECT_EQ(sample.used, 5ull << 30);
    EXPECT_EQ(sample.pressure, Core::rawValue(Core::PressureLevel::warning));
    EXPECT_EQ(sample.apps.size(), HistoryRecord::historyApps);
    EXPECT_EQ(sample.apps.value("org.example.First"), 100ull << 20);
    EXPECT_TRUE(sample.apps.contains("/usr/bin/tool24"));
    EXPECT_FALSE(sample.apps.contains("/usr/bin/tool25"));

    // Every group is named; a bundle's own name wins over a plain one, a
    // plain one never over a name already known.
    Core::AppGroup plain = groups[1];
    plain.key = "org.example.First";
    plain.name = "Plain";
    const auto names = HistoryRecord::namesWith({{"/usr/bin/tool2", "Known"}}, {plain, groups[0], groups[2]});
    EXPECT_EQ(names.value("org.example.First"), "Tool 0");
    EXPECT_EQ(names.value("/usr/bin/tool2"), "Known");
    EXPECT_EQ(names.size(), 2);
}
