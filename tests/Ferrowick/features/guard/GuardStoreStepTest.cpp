/*
 * Drives a guard store through hand-made snapshots at chosen times and checks what it posts, which
 * processes it tries to stop and which orphan clocks it holds. No test sleeps through a period:
 * the time passed to each step stands for it, so the order and spacing of the steps are what is
 * being tested. The store carries its state from one step to the next, so every test makes its own
 * fixture. Notices and kills are read back from lists the fixture keeps; one test turns on real
 * kills to cover the path down to a live child process.
 */
#include "ChildProcesses.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/model/Snapshot.h"
#include "GuardFixture.h"
#include "Platform/session/UserDefaults.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Fixture = GuardFixture;

// The pid and start time together identify the process, so tests vary `start` to make one pid
// stand for different processes. The user is the one running the tests, and `leftBy` turns up in
// the notice's body.
Core::Orphan orphan(qint32 pid, double start, const QString &name, const QString &path = {})
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = name;
    o.process.path = path;
    o.process.startTime = Core::Date{start};
    o.process.uid = quint32(::getuid());
    o.leftBy = "Terminal";
    return o;
}

Snapshot withPressure(Core::PressureLevel level, QList<Core::AppGroup> groups = {})
{
    Snapshot s;
    s.memory.pressure = level;
    s.groups = std::move(groups);
    return s;
}

} // namespace

TEST(GuardStep, PressureFiresOnceWhenSustainedAndAgainAfterRearming)
{
    Fixture f;
    const double t0 = f.now;
    const auto warning = withPressure(Core::PressureLevel::warning);
    const auto normal = withPressure(Core::PressureLevel::normal);
    // Warning at 0 and 29 s, then normal at 30 s: the spell ends just short of the 30 s it must
    // last, so nothing is posted. The next spell is timed from t0 + 40 and fires at t0 + 70.
    f.step(warning, t0);
    f.step(warning, t0 + 29);
    f.step(normal, t0 + 30);
    EXPECT_TRUE(f.posted.isEmpty());
    f.step(warning, t0 + 40);
    f.step(warning, t0 + 70);
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].identifier, "pressure");
    EXPECT_EQ(f.posted[0].title, "Memory pressure is warning");
    // The snapshot has no groups, so there is no app to name and the notice falls back to the
    // general advice and the "info" category.
    EXPECT_EQ(f.posted[0].body, "Close some apps to free memory.");
    EXPECT_EQ(f.posted[0].categoryIdentifier, "info");
    f.step(warning, t0 + 200); // still high: silent
    f.step(normal, t0 + 210);
    f.step(normal, t0 + 270); // clear for 60 s: re-armed
    // Critical counts towards the same condition as warning and needs its own 30 s, from 280 to
    // 310. The title gives the level at the time of firing.
    f.step(withPressure(Core::PressureLevel::critical), t0 + 280);
    f.step(withPressure(Core::PressureLevel::critical), t0 + 310);
    ASSERT_EQ(f.posted.size(), 2);
    EXPECT_EQ(f.posted[1].title, "Memory pressure is critical");
}

TEST(GuardStep, PressureAlertNamesTheHeaviestAppAndRespectsTheSwitch)
{
    Core::AppGroup top;
    top.name = "Chat";
    top.bundleID = "org.example.Chat";
    top.footprint = 2ull << 30;
    const auto high = withPressure(Core::PressureLevel::warning, {top});
    {
        Fixture f;
        f.step(high, f.now);
        f.step(high, f.now + 30);
        ASSERT_EQ(f.posted.size(), 1);
        // Only the text around the amount is checked, which leaves the formatting of the 2 GiB
        // footprint out of this test.
        EXPECT_TRUE(f.posted[0].body.startsWith("Chat is using "));
        EXPECT_TRUE(f.posted[0].body.endsWith(". Quit it to free memory."));
        EXPECT_EQ(f.posted[0].categoryIdentifier, "app");
        EXPECT_EQ(f.posted[0].userInfo.value("bundleID"), "org.example.Chat");
    }
    {
        // Off when the condition fires: nothing now, nor when switched on
        // while the same spell lasts.
        Fixture f;
        f.store->setPressureAlerts(false);
        f.step(high, f.now);
        f.step(high, f.now + 30);
        f.store->setPressureAlerts(true);
        f.step(high, f.now + 30);
        EXPECT_TRUE(f.posted.isEmpty());
    }
}

TEST(GuardStep, OrphanClocksFollowPidAndStartTime)
{
    Fixture f;
    const double t0 = f.now;
    Snapshot s;
    // Two orphans share pid 100. Clocks are keyed by pid and the first entry wins, so three
    // orphans give two clocks and pid 100 keeps start 5.
    s.orphans = {orphan(100, 5, "node"), orphan(100, 9, "node"), orphan(200, 6, "bun")};
    f.step(s, t0);
    ASSERT_EQ(f.store->orphanFirstSeen().size(), 2);
    EXPECT_EQ(f.store->orphanFirstSeen().value(100).start, Core::Date{5});
    // Same pid and same start time: the clock keeps its first sighting at t0 instead of moving to
    // t0 + 10.
    f.step(s, t0 + 10);
    EXPECT_EQ(f.store->orphanFirstSeen().value(100).seen, Core::Date{t0});
    // pid 100 now names another process: a new clock; pid 200 is gone.
    s.orphans = {orphan(100, 50, "node")};
    f.step(s, t0 + 20);
    EXPECT_EQ(f.store->orphanFirstSeen().keys(), QList<qint32>{100});
    EXPECT_EQ(f.store->orphanFirstSeen().value(100), (GuardStore::OrphanClock{Core::Date{50}, Core::Date{t0 + 20}}));
}

TEST(GuardStep, OrphanAutoQuitAtTheLimitSparingExemptNames)
{
    Fixture f;
    f.store->setAutoQuitOrphansMinutes(15);
    const double t0 = f.now;
    Snapshot s;
    // Only 101 and 105 may be stopped. 102 and 103 are spared by name; 104 is called "x", so it is
    // its path that spares it.
    s.orphans = {orphan(101, 1, "node", "/usr/bin/node"), orphan(102, 2, "postgres"), orphan(103, 3, "nginx"),
                 orphan(104, 4, "x", "/opt/ollama/ollama"), orphan(105, 5, "bun", "/home/u/.bun/bin/bun")};
    f.step(s, t0);
    // 15 minutes are 900 s: a tenth of a second less must do nothing, and exactly 900 must fire.
    f.step(s, t0 + 899.9);
    EXPECT_TRUE(f.kills.isEmpty());
    f.step(s, t0 + 900);
    ASSERT_EQ(f.kills.size(), 1);
    // Both go in one call, each with its start time, so that a pid reused in the meantime can be
    // told apart.
    EXPECT_EQ(f.kills[0], (QList<ProcessControl::Target>{{101, Core::Date{1}}, {105, Core::Date{5}}}));
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].title, "Stopped 2 orphan processes");
    EXPECT_TRUE(f.posted[0].identifier.startsWith("orphans-"));
    // "orphans-" is 8 characters long; what follows is the time of firing, which keeps identifiers
    // of different rounds distinct.
    EXPECT_EQ(f.posted[0].identifier.mid(8).toDouble(), t0 + 900);
    EXPECT_EQ(f.posted[0].categoryIdentifier, "info");
    EXPECT_EQ(f.posted[0].body.count(" left by Terminal"), 2);
    // A survivor starts a new full period.
    f.step(s, t0 + 902);
    EXPECT_EQ(f.kills.size(), 1);
    // The clock restarts at the first step after the kill, not at the old sighting, so 101 would
    // next be due at t0 + 1802.
    EXPECT_EQ(f.store->orphanFirstSeen().value(101).seen, Core::Date{t0 + 902});
}

TEST(GuardStep, OrphanReportCountsOnlyWhatWasSignalled)
{
    Fixture f;
    f.store->setAutoQuitOrphansMinutes(5);
    Snapshot s;
    for (qint32 pid = 1; pid <= 5; ++pid)
        s.orphans.append(orphan(1000 + pid, pid, "node"));
    f.step(s, f.now);
    // The kill is still asked for but reports that it reached no process, so there is nothing to
    // announce.
    f.signalled = 0;
    f.step(s, f.now + 300);
    EXPECT_EQ(f.kills.size(), 1);
    EXPECT_TRUE(f.posted.isEmpty());
    f.signalled = 1;
    f.step(s, f.now + 300);
    f.step(s, f.now + 300);
    ASSERT_EQ(f.posted.size(), 1);
    // Five orphans were listed but one was signalled: the title follows the kill's result, in the
    // singular.
    EXPECT_EQ(f.posted[0].title, "Stopped 1 orphan process");
}

TEST(GuardStep, AutoQuitSignalsAStartedChildButNotAReusedPid)
{
    Fixture f(/*realKill*/ true);
    f.store->setAutoQuitOrphansMinutes(5);
    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    // The start time has to come from the process table, since the real kill compares it with the
    // live process.
    const auto live = Platform::ProcTable::readProcess(qint32(child.processId()));
    ASSERT_TRUE(live);

    // Same pid, another start time: the process it names now is not the one
    // whose clock ran out.
    Snapshot stale;
    stale.orphans = {orphan(live->pid, live->startTime.secondsSince1970 - 100, "sleep")};
    f.step(stale, f.now);
    f.step(stale, f.now + 300);
    EXPECT_TRUE(f.posted.isEmpty());
    EXPECT_EQ(child.state(), QProcess::Running);

    Snapshot real;
    real.orphans = {orphan(live->pid, live->startTime.secondsSince1970, "sleep")};
    // The clock left by the stale orphan has another start time, so this step begins a new one and
    // the full 300 s are needed again.
    f.step(real, f.now);
    f.step(real, f.now + 300);
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].title, "Stopped 1 orphan process");
    // The child would sleep for 60 s, so ending within 10 s shows that the signal reached it.
    EXPECT_TRUE(child.waitForFinished(10000));
}

TEST(GuardStep, OrphanNoticeIdentifiersAreWrittenInPlainDecimals)
{
    Fixture f;
    f.store->setAutoQuitOrphansMinutes(15);
    // Chosen so that the kill, 900 s later, falls on exactly 1700000000, a number that a short
    // general format would write with an exponent.
    const double t0 = 1'700'000'000 - 900;
    Snapshot s;
    s.orphans = {orphan(101, 1, "node", "/usr/bin/node")};
    f.step(s, t0);
    f.step(s, t0 + 900);
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].identifier, "orphans-1700000000"); // a round time, never "1.7e+09"
}
