/*
 * Checks the guard's decisions against a clock the tests set themselves. A test prepares rules,
 * running apps and a snapshot, calls step() with a time, and then reads what the fixture recorded:
 * apps asked to quit, processes killed, notifications posted and apps opened. Clocks start at the
 * step or event that first sees something, so a limit is tested with one step to start it and
 * another just before, at or after its end. settle() is asserted after steps so that pending work
 * is done before results are read or the fixture goes.
 */
#include "Ferrowick/model/Snapshot.h"
#include "GuardFixture.h"
#include "common/Table.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// As a 64-bit constant it also makes the products below 64-bit, so sizes of several GiB do not
// overflow an int.
constexpr quint64 MiB = 1ull << 20;

// Memory pressure is always at warning here, so a step with such a snapshot can raise a pressure
// alert. A test that counts notifications must either switch those alerts off or expect one.
Snapshot withGroups(QList<Core::AppGroup> groups, quint64 used = 8ull << 30)
{
    Snapshot s;
    s.groups = std::move(groups);
    s.memory.used = used;
    s.memory.pressure = Core::PressureLevel::warning;
    return s;
}

// The display name is the ID plus " App", so a notification title shows that it was built from the
// rule's name and not from the ID.
Core::QuitRule rule(const QString &id, qint64 minutes) { return {id, id + " App", minutes}; }

} // namespace

TEST(GuardEngine, QuitRuleClocks)
{
    struct Case {
        const char *what;
        double lastSeenAgo; // the app went to the background this long ago
        // The last three inputs stand for a working activity source, an ID that belongs to the
        // desktop session, and whether the quit request gets through. The outputs are separate
        // because an undelivered request is still attempted but must not be announced as done.
        bool active, running, activity, session, delivered;
        bool quits, posts;
    };
    // The limit is inclusive: with 30 minutes, 1799 s leaves the app alone and 1800 s quits it.
    // The rows below the first three use five hours, so that time cannot be what holds the quit
    // back.
    const Case cases[] = {
        {"just before the limit", 30 * 60 - 1, false, true, true, false, true, false, false},
        {"at the limit", 30 * 60, false, true, true, false, true, true, true},
        {"after the limit", 30 * 60 + 45, false, true, true, false, true, true, true},
        {"in front", 5 * 3600, true, true, true, false, true, false, false},
        {"not running", 5 * 3600, false, false, true, false, true, false, false},
        {"no activity source", 5 * 3600, false, true, false, false, true, false, false},
        {"part of the session", 5 * 3600, false, true, true, true, true, false, false},
        {"request not delivered", 5 * 3600, false, true, true, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GuardFixture f;
        const QString id = c.session ? "org.gnome.Nautilus" : "org.example.Chat";
        f.store->setQuitRules({rule(id, 30)});
        f.running = {GuardFixture::app(42, id, /*active*/ true)};
        const double t0 = f.now;
        f.step(Snapshot{}, t0); // in front: the clock starts
        // The state changes only after the first step, because that step has to see the app in
        // front to give its clock a starting point at t0.
        f.running[0].isActive = c.active;
        if (!c.running)
            f.running.clear();
        f.activity = c.activity;
        f.deliver = c.delivered;
        f.step(Snapshot{}, t0 + c.lastSeenAgo);
        EXPECT_EQ(!f.terminated.isEmpty(), c.quits);
        EXPECT_EQ(!f.posted.isEmpty(), c.posts);
        if (c.posts) {
            EXPECT_EQ(f.posted[0].identifier, "rule-" + id);
            EXPECT_EQ(f.posted[0].title, "Quit " + id + " App");
            EXPECT_EQ(f.posted[0].body, "It wasn't used for 30 minutes.");
            EXPECT_EQ(f.posted[0].categoryIdentifier, "info");
        }
        if (!c.running && c.activity) {
            EXPECT_FALSE(f.store->lastActive().contains(id)); // no clock while it is not running
        }
        ASSERT_TRUE(f.settle());
    }
}

TEST(GuardEngine, ActivationsAndWakesRestartClocks)
{
    GuardFixture f;
    f.store->setQuitRules({rule("org.example.Chat", 30)});
    f.store->setAutoQuitOrphansMinutes(15);
    f.running = {GuardFixture::app(42, "org.example.Chat")};
    const double t0 = f.now;
    // Start comes before any step and gives the running app its clock at t0, even though no
    // activation has been noted yet.
    f.store->start(); // running apps get a clock at launch
    EXPECT_EQ(f.store->lastActive().value("org.example.Chat"), Core::Date{t0});
    Snapshot s;
    Core::Orphan o;
    o.process = {};
    o.process.pid = 77;
    o.process.name = "node";
    // The orphan belongs to the user running the test, since processes of other users are left
    // alone.
    o.process.uid = quint32(::getuid());
    o.process.startTime = Core::Date{10};
    s.orphans = {o};
    f.step(s, t0);
    // Activated at +20 min; asleep from +25 to +90 min.
    f.now = t0 + 20 * 60;
    // Moves the app's clock to +20 min, while the orphan's stays at t0.
    f.store->noteActivation("org.example.Chat");
    f.now = t0 + 90 * 60;
    // Time spent asleep must not count. Without this call the app would look idle for 70 minutes
    // and the orphan for 90, and the next step would stop both although the limits are 30 and 15.
    f.store->restartClocks();
    EXPECT_EQ(f.store->orphanFirstSeen().value(77).seen, Core::Date{f.now});
    const double woke = f.now;
    // At 899 s after waking the orphan stays, and at 900 s it is killed.
    f.step(s, woke + 15 * 60 - 1);
    EXPECT_TRUE(f.kills.isEmpty());
    f.step(s, woke + 15 * 60);
    EXPECT_EQ(f.kills.size(), 1);
    // The orphan is gone from this snapshot, so the rest concerns the quit rule. It must hold at
    // 1770 s after waking and act at 1800 s.
    f.step(Snapshot{}, woke + 30 * 60 - 30);
    EXPECT_TRUE(f.terminated.isEmpty());
    f.step(Snapshot{}, woke + 30 * 60);
    EXPECT_EQ(f.terminated, QList<qint32>{42});
    ASSERT_TRUE(f.settle());
}

TEST(GuardEngine, OrphansOfOtherUsersAndTheSessionAreNeverStopped)
{
    GuardFixture f;
    f.store->setAutoQuitOrphansMinutes(15);
    Snapshot s;
    auto orphan = [](qint32 pid, const QString &name, quint32 uid) {
        Core::Orphan o;
        o.process.pid = pid;
        o.process.name = name;
        o.process.uid = uid;
        o.process.startTime = Core::Date{1};
        return o;
    };
    // Each orphan has one reason of its own to be spared: another user's uid, a name from the
    // desktop session, and the process ID of this very program.
    s.orphans = {orphan(10, "node", quint32(::getuid()) + 1), orphan(11, "nautilus", quint32(::getuid())),
                 orphan(qint32(::getpid()), "ferrowick", quint32(::getuid()))};
    f.step(s, f.now);
    // An hour is well past the 15 minutes, so the orphans are spared for what they are and not
    // because their time has not come.
    f.step(s, f.now + 3600);
    EXPECT_TRUE(f.kills.isEmpty());
    ASSERT_TRUE(f.settle());
}

TEST(GuardEngine, SessionComponents)
{
    // The names cover both reverse-domain IDs and bare program names, one with a capital letter.
    // The program's own ID counts as part of the session too, and an empty name does not.
    for (const char *name : {"gnome-shell", "org.gnome.Nautilus", "plasmashell", "xfce4-panel", "org.kde.dolphin",
                             "dev.ferrowick.Ferrowick", "Thunar"})
        EXPECT_TRUE(GuardStore::isSessionComponent(name)) << name;
    for (const char *name : {"org.mozilla.firefox", "code", "slack", ""})
        EXPECT_FALSE(GuardStore::isSessionComponent(name)) << name;
}

TEST(GuardEngine, RestartCut)
{
    using Series = QList<QPair<double, double>>;
    struct Case {
        const char *what;
        Series series;
        // The number of points left at the end of the series. In the first cut, 1.5e9 is below
        // half of 4.1e9, which is 2.05e9, so points 3 and 4 remain. A fall from 4e9 to 2e9 is
        // exactly half and cuts nothing.
        qsizetype kept;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one point", {{1, 4}}, 1},
        {"a fall below half cuts there", {{1, 4e9}, {2, 4.1e9}, {3, 1.5e9}, {4, 1.6e9}}, 2},
        {"a fall to exactly half is no restart", {{1, 4e9}, {2, 2e9}, {3, 2.1e9}}, 3},
        {"only the latest fall counts", {{1, 4e9}, {2, 1e9}, {3, 3e9}, {4, 1e9}, {5, 1.1e9}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto kept = GuardStore::sinceLastRestart(c.series);
        ASSERT_EQ(kept.size(), c.kept);
        if (c.kept > 0) {
            // The same last time shows that the tail of the series was kept and not its beginning.
            // The guard is needed because last() must not be called on an empty list.
            EXPECT_EQ(kept.last().t, c.series.last().first);
        }
    }
}

TEST(GuardEngine, LeakMarksLastFifteenMinutesAndAlertsOncePerSixHours)
{
    GuardFixture f;
    // The snapshots report pressure at warning, and its alerts would otherwise be counted among
    // the leak alerts in f.posted.
    f.store->setPressureAlerts(false);
    f.defaults.set(GuardStore::debugLeakWindowMinutesKey, 10); // 600 s, 18 points
    const double t0 = f.now;
    // The leaking app is heaviest; the 16th group grows as fast but is never
    // looked at.
    auto pass = [&](int i, bool growing) {
        // The app starts at 2000 MiB and gains 50 MiB a pass, which at 30 s a pass is 100 MiB a
        // minute. With growing false it is back at 2000 MiB whatever the pass.
        QList<Core::AppGroup> groups;
        groups.append(GuardFixture::group("/opt/chat", "Chat", (2000 + (growing ? i * 50 : 0)) * MiB,
                                          QString("org.example.Chat")));
        // Fourteen steady groups fill places 2 to 15, which makes "late" the 16th. Its place in
        // the list is what leaves it out, since at 100 MiB and more it is larger than the steady
        // ones.
        for (int k = 1; k < 15; ++k)
            groups.append(GuardFixture::group(QString("steady%1").arg(k), "Steady", 10 * MiB));
        groups.append(GuardFixture::group("late", "Late", (100 + i * 50) * MiB));
        return withGroups(groups);
    };
    // The counter lives outside the loops because all three phases share it: time and size are
    // both computed from it and must go on without a jump back.
    int i = 0;
    for (; i < 25 && f.store->leaking().isEmpty(); ++i) {
        f.step(pass(i, true), t0 + i * 30);
        ASSERT_TRUE(f.settle());
    }
    ASSERT_EQ(f.store->leaking().keys(), QStringList{"org.example.Chat"});
    EXPECT_GT(f.store->leaking().value("org.example.Chat"), double(1ull << 30));
    ASSERT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.posted[0].identifier, "leak-org.example.Chat");
    EXPECT_EQ(f.posted[0].title, "Chat may be leaking memory");
    // Only the two ends of the text are compared, which leaves the measured rate between them
    // open.
    EXPECT_TRUE(f.posted[0].body.startsWith("Growing about "));
    EXPECT_TRUE(f.posted[0].body.endsWith(". Restarting it usually fixes this."));
    EXPECT_EQ(f.posted[0].userInfo.value("bundleID"), "org.example.Chat");

    // Still growing for an hour: no second alert.
    const double firstVerdict = f.now;
    // 120 passes of 30 s make 3600 s, well inside the six hours in which the same app is not
    // reported again.
    for (int k = 0; k < 120; ++k, ++i) {
        f.step(pass(i, true), t0 + i * 30);
        ASSERT_TRUE(f.settle());
    }
    EXPECT_EQ(f.posted.size(), 1);
    EXPECT_GT(f.now - firstVerdict, 3000);

    // Flat from here: once no verdict says leaking, the mark stays for 900 s
    // after the last one that did.
    double lastLeaking = 0;
    for (int k = 0; k < 100 && !f.store->leaking().isEmpty(); ++k, ++i) {
        // Read before the step, because the step that removes the mark ends the loop. The value
        // therefore still holds the time of the last verdict that said leaking.
        lastLeaking = f.store->lastLeakSeen().value("org.example.Chat").at.secondsSince1970;
        f.step(pass(i, false), t0 + i * 30);
        ASSERT_TRUE(f.settle());
    }
    EXPECT_TRUE(f.store->leaking().isEmpty());
    // Together these two checks pin the limit to one pass: the mark went at the first step at
    // least 900 s after the last such verdict, and the step 30 s earlier was still too soon.
    EXPECT_GE(f.now - lastLeaking, 900);
    EXPECT_LT(f.now - 30 - lastLeaking, 900);
    EXPECT_EQ(f.posted.size(), 1);
}

TEST(GuardEngine, LeakAlertsOffEmptiesTheMarks)
{
    GuardFixture f;
    // The mark is set by hand, so no growth has to be played through. With the alerts off, one
    // step must leave both the marks and the times of the last verdicts empty.
    f.store->setLeaking({{"org.example.Chat", 2e9}});
    f.store->setLeakAlerts(false);
    f.step(withGroups({}), f.now);
    EXPECT_TRUE(f.store->leaking().isEmpty());
    EXPECT_TRUE(f.store->lastLeakSeen().isEmpty());
    ASSERT_TRUE(f.settle());
}

TEST(GuardEngine, MeetingModeRoundTrip)
{
    GuardFixture f;
    f.store->setMeetingApps({"org.example.Chat", "org.example.Mail", "org.example.Absent"});
    // Two processes share one app and one path. Both are asked to quit, but the path is remembered
    // once, so that the app is opened once later. The listed app that is not running leaves no
    // trace, and the unlisted one is not touched.
    f.running = {GuardFixture::app(1, "org.example.Chat", false, "/opt/chat"),
                 GuardFixture::app(2, "org.example.Chat", false, "/opt/chat"),
                 GuardFixture::app(3, "org.example.Mail", false, "/opt/mail"),
                 GuardFixture::app(4, "org.example.Other", false, "/opt/other")};
    f.store->setMeetingMode(true);
    EXPECT_EQ(f.terminated, (QList<qint32>{1, 2, 3}));
    EXPECT_EQ(f.store->meetingSuspended(), (QStringList{"/opt/chat", "/opt/mail"}));
    EXPECT_TRUE(f.store->meetingActive());
    f.store->setMeetingMode(true); // already on: nothing
    EXPECT_EQ(f.terminated.size(), 3);

    // The state survives a relaunch, and switching off reopens each app once.
    f.make();
    EXPECT_TRUE(f.store->meetingActive());
    f.store->setMeetingMode(false);
    EXPECT_EQ(f.opened, (QStringList{"/opt/chat", "/opt/mail"}));
    EXPECT_FALSE(f.store->meetingActive());
    EXPECT_TRUE(f.store->meetingSuspended().isEmpty());
    // A separate reader on the same file checks what was written to disk, not what the store holds
    // in memory.
    EXPECT_EQ(Platform::UserDefaults(f.defaults.filePath()).stringListValue(GuardStore::meetingSuspendedKey),
              QStringList{});
}

TEST(GuardEngine, FerrowickItselfIsNeverARuleTarget)
{
    struct Row {
        const char *name;
        qint32 pid;
        QString bundleID;
    };
    // The two rows take away one sign each: the first has the known ID under a foreign process ID,
    // the second the real process ID under an unknown ID. Either sign alone must be enough.
    TestTable::forEach<Row>(
        {{"its own desktop id", 42, QStringLiteral("dev.ferrowick.Ferrowick")},
         {"its own process under another desktop id", qint32(::getpid()), QStringLiteral("org.example.Renamed")}},
        [](const Row &row) {
            GuardFixture f;
            f.store->setQuitRules({rule(row.bundleID, 30)});
            f.store->setMeetingApps({row.bundleID});
            f.running = {GuardFixture::app(row.pid, row.bundleID)};
            const double t0 = f.now;
            f.step(Snapshot{}, t0);
            f.step(Snapshot{}, t0 + 5 * 3600);
            // Five hours are far past the 30 minute rule, and meeting mode then tries the same app
            // by its other route. Neither may ask it to quit.
            f.store->setMeetingMode(true);
            EXPECT_TRUE(f.terminated.isEmpty());
            EXPECT_TRUE(f.posted.isEmpty());
            ASSERT_TRUE(f.settle());
        });
}

// A program the desktop session runs as one of its own, under a name no list
// knows (a renamed window manager with a desktop entry): no rule, meeting
// mode, orphan clock or pressure alert takes it, and an alert about it
// offers no quit.
TEST(GuardEngine, ThePartsOfTheDesktopSessionAreNoTargets)
{
    GuardFixture f;
    const QString id = QStringLiteral("org.example.RenamedShell");
    // Process 42 is the app below and 77 is the orphan. Neither name tells that it belongs to the
    // session, so these process IDs are the sign to go by.
    f.workspace.sessionWatch().setParts({42, 77});
    f.store->setQuitRules({rule(id, 30)});
    f.store->setMeetingApps({id});
    f.store->setAutoQuitOrphansMinutes(5);
    f.running = {GuardFixture::app(42, id)};

    // At 900 MiB the shell is larger than the chat app's 500 MiB, so an alert that went by size
    // alone would name the shell.
    Core::AppGroup shell = GuardFixture::group("/opt/shell/shell", "Shell", 900 * MiB, id);
    shell.pids = {42};
    Core::AppGroup chat = GuardFixture::group("/opt/chat/chat", "Chat", 500 * MiB, QStringLiteral("org.example.Chat"));
    chat.pids = {50};
    Snapshot s = withGroups({shell, chat});
    Core::Orphan tray;
    tray.process.pid = 77;
    tray.process.name = QStringLiteral("traybar");
    tray.process.path = QStringLiteral("/home/u/bin/traybar");
    // The user's own uid rules out the other reason for sparing an orphan, leaving its part in the
    // session as the cause.
    tray.process.uid = quint32(::getuid());
    tray.process.startTime = Core::Date{1};
    s.orphans = {tray};

    const double t0 = f.now;
    f.step(s, t0);
    // Five hours later both the 30 minute rule and the 5 minute orphan limit have long passed.
    f.step(s, t0 + 5 * 3600);
    f.store->setMeetingMode(true);
    EXPECT_TRUE(f.terminated.isEmpty());
    EXPECT_TRUE(f.kills.isEmpty());
    ASSERT_EQ(f.posted.size(), 1); // the pressure alert, about what can be quit
    EXPECT_TRUE(f.posted[0].body.startsWith("Chat is using ")) << qPrintable(f.posted[0].body);

    // Posts directly with the shell's ID to reach the choice of category. The result is "info",
    // the category also used for the plain notice after a quit.
    f.store->post(QStringLiteral("leak-shell"), QStringLiteral("Shell may be leaking memory"), QStringLiteral("…"), id);
    ASSERT_EQ(f.posted.size(), 2);
    EXPECT_EQ(f.posted[1].categoryIdentifier, "info");
    ASSERT_TRUE(f.settle());
}
