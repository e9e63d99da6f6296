// Each guard job's rules on their own, without the store around them.

#include "Core/AppGroup.h"
#include "Core/ByteCount.h"
#include "Core/Date.h"
#include "Core/Orphan.h"
#include "Core/PressureLevel.h"
#include "FakeMemoryHistory.h"
#include "Ferrowick/features/guard/GuardSettings.h"
#include "Ferrowick/features/guard/LeakJob.h"
#include "Ferrowick/features/guard/MeetingMode.h"
#include "Ferrowick/features/guard/OrphanClocks.h"
#include "Ferrowick/features/guard/PressureAlerts.h"
#include "Ferrowick/features/guard/QuitRules.h"
#include "ModelBuilders.h"
#include "common/Table.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The orphan tests hand both values to due(): only processes of this uid may be stopped, and the
// process with ownPid is spared even though its uid matches.
constexpr quint32 me = 1000;
constexpr qint32 ownPid = 4000;

// The start time defaults to 1, so two calls with the same pid describe the same process. A
// different start time under the same pid stands for a different process, which the reuse step
// below relies on.
Core::Orphan orphan(qint32 pid, const QString &name, const QString &path = {}, quint32 uid = me, double start = 1)
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = name;
    o.process.path = path;
    o.process.uid = uid;
    o.process.startTime = Core::Date{start};
    o.leftBy = "Terminal";
    return o;
}

// The bundle ID doubles as the name. An app built without a path has no bundlePath at all, not an
// empty one, and the Meeting Mode test depends on that.
RunningApplication app(qint32 pid, const QString &id, bool active = false, std::optional<QString> path = {})
{
    RunningApplication a;
    a.pid = pid;
    a.bundleID = id;
    a.name = id;
    a.bundlePath = path;
    a.isActive = active;
    return a;
}

QList<qint32> pids(const QList<Core::Orphan> &orphans)
{
    QList<qint32> out;
    for (const Core::Orphan &o : orphans)
        out << o.process.pid;
    return out;
}

} // namespace

TEST(PressureAlertsJob, FiresOnceHeldAndOnlyWhenSwitchedOn)
{
    struct Row {
        const char *name;
        Core::PressureLevel level;
        double held;
        bool alertsOn;
        std::optional<QString> title;
    };
    TestTable::forEach<Row>(
        {
            {"normal never fires", Core::PressureLevel::normal, 600, true, std::nullopt},
            {"warning not yet held", Core::PressureLevel::warning, 29.9, true, std::nullopt},
            {"warning held", Core::PressureLevel::warning, 30, true, "Memory pressure is warning"},
            {"critical held", Core::PressureLevel::critical, 30, true, "Memory pressure is critical"},
            {"switched off", Core::PressureLevel::critical, 30, false, std::nullopt},
        },
        [](const Row &r) {
            // Each row gets its own job, so time held in one row can't count in the next. The
            // first update at 100 starts the hold and never alerts by itself; the second comes at
            // 100 + held, so 129.9 is still silent and 130 fires.
            PressureAlerts alerts;
            EXPECT_FALSE(alerts.update(r.level, {}, Core::Date{100}, r.alertsOn));
            const auto alert = alerts.update(r.level, {}, Core::Date{100 + r.held}, r.alertsOn);
            // Both sides are optionals, so a missing alert, an unexpected one and a wrong title
            // all fail in this one comparison.
            EXPECT_EQ(alert ? std::optional(alert->title) : std::nullopt, r.title);
        });
    Core::AppGroup top;
    top.name = "Browser";
    // The ull suffix matters: 3 GiB is 3221225472 bytes, more than a 32-bit int can hold.
    top.footprint = 3ull << 30;
    top.bundleID = "org.example.Browser";
    const GuardAlert named = PressureAlerts::alertFor(Core::PressureLevel::critical, {top});
    EXPECT_EQ(named.body, "Browser is using " + Core::ByteCount::memory(top.footprint) + ". Quit it to free memory.");
    EXPECT_EQ(named.bundleID, top.bundleID);
    // With no group to name, the body falls back to general advice and offers no app to quit.
    EXPECT_EQ(PressureAlerts::alertFor(Core::PressureLevel::warning, {}).body, "Close some apps to free memory.");
}

TEST(OrphanClocksJob, DueOnlyOwnOrdinaryOrphansWhoseClockRanOut)
{
    OrphanClocks clocks;
    // Only 101 and 107 may ever come due. 104 belongs to another uid and ownPid is the guard
    // itself; 102 and 106 are spared although nothing but their names is given, and 103 although
    // its name is only "x", so there the path decides.
    const QList<Core::Orphan> seen{
        orphan(101, "node", "/usr/bin/node"),       orphan(102, "postgres"),
        orphan(103, "x", "/opt/ollama/ollama"),     orphan(104, "node", {}, me + 1),
        orphan(ownPid, "ferrowick-helper"),         orphan(106, "gnome-shell"),
        orphan(107, "bun", "/home/u/.bun/bin/bun"), orphan(101, "node", "/usr/bin/node"), // listed twice: one process
    };
    // Starts a clock at 0 for what is listed. The rows below only read these clocks, so their
    // order doesn't matter.
    clocks.keep(seen, Core::Date{0});
    struct Row {
        const char *name;
        double at;
        qint64 minutes;
        QList<qint32> due;
    };
    // The limit is inclusive: 15 minutes are 900 s, so 899.9 is too early and 900 is due, while 16
    // minutes need 960 s. Pid 101 comes out once although it is listed twice.
    TestTable::forEach<Row>(
        {{"before the limit", 899.9, 15, {}}, {"at the limit", 900, 15, {101, 107}}, {"a longer limit", 900, 16, {}}},
        [&](const Row &r) { EXPECT_EQ(pids(clocks.due(seen, Core::Date{r.at}, r.minutes, me, ownPid)), r.due); });
    // A reused pid is another process: its clock starts afresh.
    QList<Core::Orphan> reused = seen;
    // Pid and start time together tell processes apart. The second entry for 101 has to go as
    // well, because it still carries the old start time and would put two processes under one pid.
    reused[0].process.startTime = Core::Date{2};
    reused.removeLast();
    // Keeping the list again leaves the clock of an unchanged process alone: at 900, 107 has run
    // its full 900 s since 0, but the new 101 only 400 s since 500.
    clocks.keep(reused, Core::Date{500});
    EXPECT_EQ(pids(clocks.due(reused, Core::Date{900}, 15, me, ownPid)), (QList<qint32>{107}));
    EXPECT_EQ(clocks.clocks().value(101).seen, Core::Date{500});
    // A wake restarts every clock; forgotten ones are gone.
    clocks.restart(Core::Date{1000});
    // Counted from the restart at 1000, both have run 899 s here, one short of the limit, although
    // 107 was already due before.
    EXPECT_TRUE(clocks.due(reused, Core::Date{1899}, 15, me, ownPid).isEmpty());
    clocks.forget({reused[0]});
    EXPECT_FALSE(clocks.clocks().contains(101));

    // The time given becomes part of the identifier, so batches stopped at different times don't
    // replace each other's notification. A count of 1 takes the singular title.
    const GuardAlert alert = OrphanClocks::stoppedAlert(1, {seen[0]}, Core::Date{1.5});
    EXPECT_EQ(alert.identifier, "orphans-1.5");
    EXPECT_EQ(alert.title, "Stopped 1 orphan process");
    EXPECT_TRUE(alert.body.endsWith(" left by Terminal"));
}

TEST(QuitRulesJob, IdleRunningAppsAreDueOnceTheirMinutesPass)
{
    const Core::QuitRule editor{"dev.example.Editor", "Editor", 10};
    const Core::QuitRule chat{"org.example.Chat", "Chat", 15};
    const Core::QuitRule shell{"org.gnome.Nautilus", "Files", 5};
    const QList<Core::QuitRule> rules{editor, chat, shell};
    QuitRules clocks;
    // Only the editor and the file manager are running at the seed, so their clocks start at 0.
    // The chat has a rule but no clock until due() first sees it at 60.
    clocks.seed({app(1, "dev.example.Editor"), app(2, "org.gnome.Nautilus")}, Core::Date{0});
    struct Row {
        const char *name;
        double at;
        QList<RunningApplication> apps;
        QStringList due;
    };
    // Rows run in order on the same clocks.
    TestTable::forEach<Row>(
        {
            {"the chat gets its clock when first seen",
             60,
             {app(1, "dev.example.Editor"), app(2, "org.gnome.Nautilus"), app(3, "org.example.Chat")},
             {}},
            {"the editor after ten idle minutes; the session never",
             600,
             {app(1, "dev.example.Editor"), app(2, "org.gnome.Nautilus"), app(3, "org.example.Chat")},
             {"dev.example.Editor"}},
            {"the front app is never idle", 1000, {app(1, "dev.example.Editor"), app(3, "org.example.Chat", true)}, {}},
            {"an app that quit loses its clock", 1200, {app(1, "dev.example.Editor")}, {"dev.example.Editor"}},
            {"and starts one afresh when back",
             1800,
             {app(1, "dev.example.Editor"), app(3, "org.example.Chat")},
             {"dev.example.Editor"}},
        },
        [&](const Row &r) {
            QStringList ids;
            for (const QuitRules::Due &due : clocks.due(rules, r.apps, Core::Date{r.at}))
                ids << due.rule.bundleID;
            EXPECT_EQ(ids, r.due);
        });
    // This is what proves the fresh start. Had the clock from 1000 survived, the chat would have
    // been idle for 800 s at 1800, still under its 900, and the last row would have passed all the
    // same.
    EXPECT_EQ(clocks.lastActive().value("org.example.Chat"), Core::Date{1800});
    EXPECT_EQ(QuitRules::quitAlert(chat).title, "Quit Chat");
    EXPECT_EQ(QuitRules::quitAlert(chat).body, "It wasn't used for 15 minutes.");
}

TEST(MeetingModeJob, QuitsTheChosenRunningAppsAndKeepsEachPathOnce)
{
    // Two processes share one ID and path, one app has no path, and the file manager is chosen and
    // running but belongs to the session.
    const QList<RunningApplication> apps{app(1, "org.example.Chat", false, "/opt/chat"),
                                         app(2, "org.example.Chat", false, "/opt/chat"), app(3, "org.example.Music"),
                                         app(4, "org.gnome.Nautilus", false, "/usr")};
    const MeetingMode::Suspension s =
        MeetingMode::suspension({"org.example.Music", "org.gnome.Nautilus", "org.example.Chat", "gone"}, apps);
    QList<qint32> quit;
    for (const RunningApplication &a : s.quit)
        quit << a.pid;
    // The order follows the chosen list first and the running apps second: Music (3), then both
    // Chat processes (1, 2). The ID that isn't running adds nothing.
    EXPECT_EQ(quit, (QList<qint32>{3, 1, 2}));
    // The shared path is kept once. Music is quit but has no path to keep, and the spared file
    // manager's path must not appear.
    EXPECT_EQ(s.paths, QStringList{"/opt/chat"});
}

TEST(LeakJobRules, MarksLastFifteenMinutesAfterTheLastVerdict)
{
    // marked() takes this map by reference and updates it, so each row builds on the one before
    // and their order matters.
    QHash<QString, LeakJob::Seen> seen;
    struct Row {
        const char *name;
        double at;
        QHash<QString, double> results;
        QHash<QString, double> marked;
    };
    // A mark lasts less than 900 s from its latest verdict. At 900 the mark of "a" from 0 ends,
    // while that of "b" from 600 stays. The verdict at 1000 renews "b", which would otherwise end
    // at 1500, so it is gone at 1900.
    TestTable::forEach<Row>(
        {{"a verdict marks", 0, {{"a", 2e9}}, {{"a", 2e9}}},
         {"a second app joins", 600, {{"b", 1e9}}, {{"a", 2e9}, {"b", 1e9}}},
         {"a's mark ends at 900 s", 900, {}, {{"b", 1e9}}},
         {"a new rate replaces the old", 1000, {{"b", 3e9}}, {{"b", 3e9}}},
         {"all gone", 1900, {}, {}}},
        [&](const Row &r) { EXPECT_EQ(LeakJob::marked(seen, r.results, Core::Date{r.at}), r.marked); });
    // Ended marks are removed from the map, not just left out of the result, so it doesn't grow
    // with apps that once leaked.
    EXPECT_TRUE(seen.isEmpty());
}

namespace {

// A memory history whose series are answered only when the test says so,
// each from its samples as they were when it was asked for.
class HeldHistory : public FakeMemoryHistory {
public:
    using Series = QList<QPair<double, double>>;
    // The promise is started but not finished, so the caller gets a future that stays open. The
    // answer is read from the base class at once, which fixes it at the time of asking. QPromise
    // can't be copied, hence the shared pointer in the list.
    QFuture<Series> series(const QString &historyKey, Core::Date since) override
    {
        asked.append(historyKey);
        auto promise = std::make_shared<QPromise<Series>>();
        promise->start();
        held.append({promise, FakeMemoryHistory::series(historyKey, since).result()});
        return promise->future();
    }
    void answer()
    {
        // The list is emptied before anything is answered, so a series asked for while a promise
        // finishes lands in a new list and doesn't change the one being walked.
        for (auto &[promise, series] : std::exchange(held, {})) {
            promise->addResult(series);
            promise->finish();
        }
    }
    QStringList asked;
    QList<std::pair<std::shared_ptr<QPromise<Series>>, Series>> held;
};

} // namespace

// The check asks for every heavy group's series before any comes back, so
// the application's thread is woken once per check, not once per group; the
// verdicts and the alert are those of the series read.
TEST(LeakJob, AsksForEverySeriesAtOnceThenJudgesThemAll)
{
    constexpr quint64 mib = 1ull << 20;
    const double t0 = 1'700'000'000;
    HeldHistory history;
    QList<Core::HistorySample> samples;
    // 25 samples 30 s apart cover 12 minutes. The chat gains 50 MiB per sample, from 2000 to 3200
    // MiB, which is close to 5.9 GiB an hour; "steady" never moves.
    for (int i = 0; i < 25; ++i) {
        Core::HistorySample s;
        s.t = Core::Date{t0 + i * 30};
        s.apps = {{"org.example.Chat", (2000 + i * 50) * mib}, {"steady", 10 * mib}};
        samples.append(s);
    }
    history.setSamples(samples);
    // The clock stands at the last sample, so the samples reach right up to the time of the check.
    double now = t0 + 24 * 30;
    QList<GuardAlert> alerts;
    LeakJob job(
        history, [&now] { return Core::Date{now}; }, [] { return true; },
        [&alerts](const GuardAlert &alert) { alerts.append(alert); });

    // The chat's group key is its path, but its history is filed under the bundle ID; a group
    // without one is looked up by its key. The repeated group shows that each entry is asked for,
    // even under the same key.
    const QList<Core::AppGroup> groups{
        ModelBuilders::keyedGroup("/opt/chat", "Chat", 3200 * mib, QString("org.example.Chat")),
        ModelBuilders::keyedGroup("steady", "Steady", 10 * mib),
        ModelBuilders::keyedGroup("steady", "Steady", 10 * mib)};
    job.check(groups, GuardSettings::leakConfigFor(10));
    EXPECT_EQ(history.asked, (QStringList{"org.example.Chat", "steady", "steady"}));
    // With every series still open, the check is running and nothing may be marked yet.
    EXPECT_TRUE(job.busy());
    EXPECT_TRUE(history.leaking().isEmpty());

    // Whatever is asked is answered, until the check ends.
    while (job.busy()) {
        history.answer();
        // Waits for an event instead of spinning; the answers just given are what wake the loop.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(history.leaking().keys(), QStringList{"org.example.Chat"});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].identifier, "leak-org.example.Chat");
    // The verdict carries the time of the check, from which its mark's lifetime is counted.
    EXPECT_EQ(job.lastSeen().value("org.example.Chat").at, Core::Date{now});
}
