/*
 * Checks which processes count as parts of a desktop session and so stand apart from the user's
 * programs. Each test builds a small process table and the Facts known about the session, then
 * compares the set of pids that mark returns with the whole expected set, so a process marked
 * wrongly fails as surely as one missed. The evidence comes from program names, control group
 * paths, owners and parent links. The last test runs the stateful Memo beside the plain rule over
 * a series of tables and expects equal answers.
 */
#include "Core/SessionParts.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using Core::SessionParts::Facts;
using Core::SessionParts::Process;

namespace {

// The same number is written into the two paths below, so all three have to change together.
constexpr quint32 uid = 1000;
const QString userSlice = QStringLiteral("/user.slice/user-1000.slice");
// Control group of the user's service manager; units started through it appear as paths below this
// one.
const QString manager = userSlice + QStringLiteral("/user@1000.service");

// The order of the arguments differs from that of the fields: the owner is third in Process but
// comes late here, where the default usually does. Without further arguments a process belongs to
// the session's user and has neither a control group nor an executable path.
Process process(qint32 pid, qint32 ppid, const char *name, const QString &cgroup = {}, quint32 owner = uid,
                const char *exe = "")
{
    return {pid, ppid, owner, QString::fromLatin1(name), QString::fromLatin1(exe), cgroup};
}

QSet<qint32> pids(std::initializer_list<qint32> list) { return QSet<qint32>(list.begin(), list.end()); }

} // namespace

TEST(SessionParts, DesktopProgramNames)
{
    struct Row {
        const char *name;
        bool part;
    };
    // A name cut to 15 bytes still counts, as polkit-gnome-au does. But gnome-shell-ext, also 15
    // long, does not, so beginning with a known name is not enough.
    TestTable::forEach<Row>(
        {{"gnome-shell", true},
         {"Xfwm4", true},
         {"org.gnome.Nautilus", true},
         {"dev.ferrowick.Ferrowick", true},
         {"picom", true}, // a compositor beside the window manager
         {"jackd", true}, // an audio server
         // the kernel keeps 15 bytes of a name
         {"polkit-gnome-au", true},
         {"gdm-wayland-ses", true},
         {"firefox", false},
         {"code", false},
         {"gnome-shell-ext", false},
         {"", false}},
        [](const Row &r) { EXPECT_EQ(Core::SessionParts::isDesktopProgramName(QString::fromLatin1(r.name)), r.part); });
}

TEST(SessionParts, WhatTheDesktopNamedAndWhatHoldsTheDisplayUp)
{
    // A display started by hand: a login shell runs startx, xinit starts the
    // X server; the window manager has a name no list knows.
    const QList<Process> table{
        process(400, 1, "login", {}, 0), process(410, 400, "bash"),        process(420, 410, "startx"),
        process(430, 420, "xinit"),      process(440, 430, "Xorg", {}, 0), process(450, 430, "my-wm"),
        process(460, 450, "kitty"),      process(470, 460, "vim"),         process(480, 1, "dbus-daemon"),
        process(490, 1, "notifyd-x"),
    };
    // From the display server 440 the parents lead through 430, 420 and 410 to 400, which are all
    // parts, even though 400 and 440 belong to root. The window manager 450 is a part because it
    // was found, yet its children 460 and 470 are ordinary programs: being a part passes upwards
    // here, not down. 480 was not found by anyone and counts by its name.
    Facts facts;
    facts.uid = uid;
    // A found pid that is no longer in the table must not appear in the result.
    facts.found = pids({440, 450, 490, 999}); // 999 is gone by now
    facts.displayServers = pids({440});
    facts.sessionLeader = 410;
    const QSet<qint32> parts = Core::SessionParts::mark(table, facts);
    EXPECT_EQ(parts, pids({400, 410, 420, 430, 440, 450, 480, 490}));
}

TEST(SessionParts, TheLoginSessionScope)
{
    const QString scope = userSlice + QStringLiteral("/session-3.scope");
    const QString terminal = manager + QStringLiteral("/app.slice/app-gnome-org.gnome.Terminal-2114.scope");
    const QString flatpak = manager + QStringLiteral("/app.slice/app-flatpak-org.example.App-77.scope");
    const QString otherLogin = userSlice + QStringLiteral("/session-7.scope");
    const QString greeter = QStringLiteral("/user.slice/user-117.slice/session-c1.scope");
    const QString displayManager = QStringLiteral("/system.slice/lightdm.service");

    struct Row {
        const char *name;
        bool appUnits; // whether the desktop starts its applications in units of their own
        QSet<qint32> parts;
    };
    // The rows differ only in process 800, a terminal in an application unit of its own. Its
    // presence shows that programs get their own units, so whatever is left in the scope, here 320
    // and 330, is the session's. The flatpak unit is there in both rows and does not count as such
    // a sign, or the second row would mark them too.
    TestTable::forEach<Row>(
        {// The scope holds only the session: all of it is, also what started in it later.
         {"desktop with application units", true, pids({300, 310, 320, 330, 600, 700})},
         // The scope holds the user's programs too: only its leaders are the session's.
         {"desktop without application units", false, pids({300, 310, 600, 700})}},
        [&](const Row &r) {
            // Process 400 has the same user but another login session, so it is never a part. The
            // greeter 600 and the display manager's processes 700 and 710 are parts although they
            // belong to other users.
            QList<Process> table{
                process(300, 1, "gdm-session-wor", scope, 0),
                process(310, 300, "my-session", scope),
                process(320, 310, "late-helper", scope),
                process(330, 310, "editor", scope),
                process(400, 1, "sshd-shell", otherLogin),
                process(500, 1, "flatpak-app", flatpak),
                process(600, 1, "greeter", greeter, 117),
                process(700, 1, "lightdm", displayManager, 0),
                process(710, 1, "helper-of-dm", displayManager, 0),
            };
            if (r.appUnits)
                table << process(800, 1, "gnome-terminal", terminal);
            Facts facts;
            facts.uid = uid;
            facts.loginSessions = {QStringLiteral("3")};
            // 710 is expected in both rows, which is why the table leaves it out. Its name says
            // nothing; it counts through the display manager's service that it runs in.
            QSet<qint32> want = r.parts + pids({710});
            EXPECT_EQ(Core::SessionParts::mark(table, facts), want);
        });
}

TEST(SessionParts, TheSessionAFoundPartRunsInIsTheLoginSession)
{
    // Nothing told the application its login session; the window manager
    // runs in it.
    const QString scope = userSlice + QStringLiteral("/session-5.scope");
    // Process 220 has an application unit of its own, so everything in the scope counts, including
    // 210. 220 itself stays an ordinary program.
    const QList<Process> table{process(200, 1, "some-wm", scope), process(210, 200, "panel-x", scope),
                               process(220, 1, "app", manager + QStringLiteral("/app.slice/app-x-1.scope"))};
    Facts facts;
    facts.uid = uid;
    // loginSessions stays empty. Session 5 has to be worked out from the control group of process
    // 200.
    facts.found = pids({200});
    EXPECT_EQ(Core::SessionParts::mark(table, facts), pids({200, 210}));
}

TEST(SessionParts, TheDesktopsOwnServicesBelowTheServiceManager)
{
    struct Row {
        const char *unit;
        bool part;
    };
    // app.slice holds both kinds, so the slice alone does not decide and the unit name has to. A
    // name that starts with dbus is no proof either: dbus.service is a part, while an application
    // started over the bus, with its own name in the unit, is not.
    TestTable::forEach<Row>({{"session.slice/org.gnome.Shell@wayland.service", true},
                             {"session.slice/org.gnome.SettingsDaemon.Power.service", true},
                             {"app.slice/plasma-kactivitymanagerd.service", true},
                             {"session.slice/dbus.service", true},
                             {"session.slice/pipewire-pulse.service", true},
                             {"app.slice/xdg-desktop-portal-gtk.service", true},
                             {"app.slice/dbus-:1.2-org.gnome.Calculator@0.service", false},
                             {"app.slice/app-gnome-org.gnome.Nautilus-4242.scope", false},
                             {"app.slice/syncthing.service", false},
                             {"init.scope", false}},
                            [](const Row &r) {
                                Facts facts;
                                facts.uid = uid;
                                // Both processes are in the same unit under a name that says
                                // nothing. Only the owner differs, and the one of another user
                                // must never be marked.
                                const QList<Process> table{
                                    process(10, 1, "helper", manager + u'/' + QLatin1String(r.unit)),
                                    process(11, 1, "helper", manager + u'/' + QLatin1String(r.unit), uid + 1)};
                                EXPECT_EQ(Core::SessionParts::mark(table, facts), r.part ? pids({10}) : QSet<qint32>{});
                            });
}

TEST(SessionParts, LoginSessionOfACgroup)
{
    // Session ids are text and not numbers, as c1 shows. A scope with an empty id gives nullopt,
    // not an empty string.
    EXPECT_EQ(Core::SessionParts::loginSessionOf(userSlice + QStringLiteral("/session-3.scope")), QStringLiteral("3"));
    EXPECT_EQ(Core::SessionParts::loginSessionOf(QStringLiteral("/user.slice/user-117.slice/session-c1.scope")),
              QStringLiteral("c1"));
    EXPECT_EQ(Core::SessionParts::loginSessionOf(manager + QStringLiteral("/init.scope")), std::nullopt);
    EXPECT_EQ(Core::SessionParts::loginSessionOf(userSlice + QStringLiteral("/session-.scope")), std::nullopt);
}

TEST(SessionParts, AGroupWithAnyPartOfTheSessionTouchesIt)
{
    Core::AppGroup group;
    group.leaderPID = 10;
    group.pids = {10, 11, 12};
    // 12 is not the leader, so every member of the group counts. An empty set touches no group.
    EXPECT_TRUE(Core::SessionParts::touches(group, pids({12})));
    EXPECT_FALSE(Core::SessionParts::touches(group, pids({13})));
    EXPECT_FALSE(Core::SessionParts::touches(group, {}));
}

// Pass after pass, the memo marks what the rule marks on its own: a row is
// known by what it says, never by its pid alone, so a pid taken over by a
// part of the session, an exec into one, a process moved into the
// session's units or another session user are marked on their first pass,
// and a process that changed parents is walked through its new one.
TEST(SessionParts, TheMemoMarksWhatTheRuleMarks)
{
    const QString plain = manager + QStringLiteral("/app.slice/dev.service");
    const QString sessionUnit = manager + QStringLiteral("/session.slice/org.gnome.Shell@x11.service");
    const QString otherManager = QStringLiteral("/user.slice/user-1001.slice/user@1001.service");
    struct Pass {
        const char *name;
        quint32 user;
        QList<Process> table;
        QSet<qint32> parts;
        // Left out by most rows. Where it is given, the loop below also uses it as the found pids.
        QSet<qint32> displayServers{};
    };
    // In the second pass each pid stays the same while one thing about it changes: the name of
    // 500, the control group of 510, the executable of 520. The third pass repeats that table for
    // another user: 510 drops out and 530 comes in, because session units count only for their
    // owner, while 500 and 520 stay, as known programs count whoever owns them. In the last two
    // passes only the parent of 440 changes, from 430 to 435, and the mark has to move with it.
    const std::vector<Pass> passes{
        {"first",
         uid,
         {process(500, 1, "bash", plain), process(510, 1, "helper", plain), process(520, 1, "python3", plain),
          process(530, 1, "worker", otherManager + QStringLiteral("/session.slice/pipewire.service"), uid + 1)},
         {}},
        {"pid 500 taken by a window manager, 510 moved into a session unit, 520 an exec",
         uid,
         {process(500, 1, "xfwm4", plain), process(510, 1, "helper", sessionUnit),
          process(520, 1, "python3", plain, uid, "tint2"),
          process(530, 1, "worker", otherManager + QStringLiteral("/session.slice/pipewire.service"), uid + 1)},
         pids({500, 510, 520})},
        {"the session is another user's",
         uid + 1,
         {process(500, 1, "xfwm4", plain), process(510, 1, "helper", sessionUnit),
          process(520, 1, "python3", plain, uid, "tint2"),
          process(530, 1, "worker", otherManager + QStringLiteral("/session.slice/pipewire.service"), uid + 1)},
         pids({500, 520, 530})},
        {"pid 500 taken by a plain program again",
         uid + 1,
         {process(500, 1, "bash", plain), process(530, 1, "worker", plain, uid + 1)},
         {}},
        {"a display server and its starter",
         uid,
         {process(430, 1, "starter-a"), process(435, 1, "starter-b"), process(440, 430, "display")},
         pids({430, 440}),
         pids({440})},
        {"the display server's starter is now another",
         uid,
         {process(430, 1, "starter-a"), process(435, 1, "starter-b"), process(440, 435, "display")},
         pids({435, 440}),
         pids({440})},
    };
    // One memo lives through all passes, so their order matters: each pass tests it against what
    // the earlier ones left behind.
    Core::SessionParts::Memo memo;
    for (const Pass &pass : passes) {
        SCOPED_TRACE(pass.name);
        Facts facts;
        facts.uid = pass.user;
        facts.found = pass.displayServers;
        facts.displayServers = pass.displayServers;
        // The plain rule is checked first and keeps nothing between passes. If only the check
        // after it fails, the memo has answered from an outdated entry.
        EXPECT_EQ(Core::SessionParts::mark(pass.table, facts), pass.parts);
        EXPECT_EQ(memo.mark(pass.table, facts), pass.parts);
    }
}
