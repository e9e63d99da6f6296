/*
 * Checks that process records are built correctly from a proc-style directory tree. Most tests
 * read a fixture folder through one shared set of options, so that boot time, clock rate and user
 * don't depend on the machine; each then looks up a pid in the returned list and compares its
 * fields. Table-driven tests feed raw bytes straight to the parsers for stat lines, argument areas
 * and environment areas. One live test starts a real child process and reads it with the default
 * root, and the last test holds single-process reads to the same results as a full read.
 */
#include "Platform/proc/ProcTable.h"

#include "Platform/support/SleepingChild.h"
#include "common/Table.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using Platform::ProcTable::Process;
namespace ProcTable = Platform::ProcTable;

namespace {

// The macro has to expand to a string literal, because it is joined to the path at compile time.
const QString basic = QStringLiteral(FERROWICK_TESTS_DIR "/Platform/proc/fixtures/proc-basic");

const QSet<QString> launcherKeys{"TERM_PROGRAM", "VSCODE_PID", "TMUX"};

// Returns a fresh copy each time, so a test can change one option without affecting the others.
ProcTable::Options fixtureOptions()
{
    ProcTable::Options o;
    o.procRoot = basic;
    // Working directory, arguments and environment are expected only for processes of this user;
    // pid 200 belongs to 1001 and shows the other case.
    o.detailsUid = 1000;
    o.environmentKeys = launcherKeys;
    // Fixed so that tick conversions give the same seconds on every host.
    o.clockTicks = 100;
    return o;
}

// The result points into the list, so it is valid only while that list lives unchanged. Returns
// null when the pid is absent, hence the ASSERT_NE before each first dereference.
const Process *find(const QList<Process> &list, qint32 pid)
{
    // Must iterate by reference: with a copy, the returned address would be that of the loop
    // variable.
    for (const auto &p : list)
        if (p.pid == pid)
            return &p;
    return nullptr;
}

// Keeps the list's order, so comparing the result also checks the order in which processes are
// returned.
QList<qint32> pids(const QList<Process> &list)
{
    QList<qint32> out;
    for (const auto &p : list)
        out.append(p.pid);
    return out;
}

} // namespace

TEST(ProcTable, ListsProcessesSkippingKernelThreadsAndVanishedOnes)
{
    const auto table = ProcTable::read(fixtureOptions());
    // 2 is a kernel thread, 4242 vanished before its stat could be read, and
    // the non-numeric entries are not processes.
    EXPECT_EQ(pids(table), QList<qint32>({1, 100, 200, 300, 301}));
}

TEST(ProcTable, ReadsEveryFieldOfOwnProcess)
{
    const auto table = ProcTable::read(fixtureOptions());
    const Process *p = find(table, 100);
    ASSERT_NE(p, nullptr);

    // Fields not set here keep their defaults, and the whole-record comparison at the end requires
    // the read process to match those too.
    Process expected;
    expected.pid = 100;
    expected.ppid = 1;
    expected.uid = 1000; // effective, not the real 1001
    expected.state = 'R';
    // The name itself holds parentheses and a space, so it can't be cut at the first closing one.
    expected.name = "my (app) x)";
    expected.flags = 4194304;
    expected.startTicks = 12345;
    // Boot time plus start ticks over the clock rate: 12345 / 100 = 123.45 seconds after boot.
    expected.startTime = Core::Date{1700000000.0 + 123.45};
    expected.cpuTimeNs = 3'000'000'000ull; // 300 ticks at 100 Hz
    // Two amounts in KiB are added and turned into bytes: 1024 KiB is 1048576.
    expected.footprint = (1000ull + 24ull) * 1024;
    expected.exePath = "/opt/my app/bin/app";
    expected.cgroup = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-app-4242.scope";
    expected.cwd = "/home/u/project";
    expected.arguments = QStringList({"/opt/my app/bin/app", "--flag", "", "last"});
    // Only the first equals sign separates name from value, so the value "1=2" stays whole.
    expected.environment = {{"TERM_PROGRAM", "kitty"}, {"VSCODE_PID", "1=2"}};

    // These fields are compared singly first because a failed whole-record check would not tell
    // which field differs.
    EXPECT_EQ(p->name, expected.name);
    EXPECT_EQ(p->startTime, expected.startTime);
    EXPECT_EQ(p->arguments, expected.arguments);
    EXPECT_EQ(p->environment, expected.environment);
    EXPECT_TRUE(*p == expected);
}

TEST(ProcTable, OtherUsersDeletedExecutablesAndZombies)
{
    const auto table = ProcTable::read(fixtureOptions());

    const Process *init = find(table, 1);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->exePath, ""); // unreadable link
    EXPECT_EQ(init->name, "init");
    EXPECT_EQ(init->cpuTimeNs, 1'000'000'000ull);
    // One tick at 100 Hz is 0.01 seconds after boot.
    EXPECT_EQ(init->startTime, Core::Date{1700000000.01});
    EXPECT_EQ(init->cgroup, "/init.scope");

    const Process *other = find(table, 200);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->uid, 1001u);
    EXPECT_EQ(other->exePath, "/usr/lib/postgresql/bin/postgres");
    EXPECT_EQ(other->footprint, std::optional<quint64>(4096ull * 1024)); // no swap line
    // Public fields of another user's process are filled in, while the details stay unset or
    // empty.
    EXPECT_FALSE(other->cwd.has_value());
    EXPECT_TRUE(other->arguments.isEmpty());
    EXPECT_TRUE(other->environment.isEmpty());

    const Process *server = find(table, 300);
    ASSERT_NE(server, nullptr);
    // Linux appends " (deleted)" to the exe link of a removed binary; the path expected here has
    // no such suffix.
    EXPECT_EQ(server->exePath, "/home/u/build/server");
    EXPECT_EQ(server->arguments, QStringList({"./server"}));
    EXPECT_FALSE(server->cwd.has_value());
    EXPECT_TRUE(server->environment.isEmpty());

    const Process *zombie = find(table, 301);
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(zombie->state, 'Z');
    // No footprint is reported as an absent value, which callers can tell apart from zero bytes.
    EXPECT_FALSE(zombie->footprint.has_value());
    EXPECT_EQ(zombie->exePath, "");
}

TEST(ProcTable, DetailsOnlyWhenAskedAndWanted)
{
    auto o = fixtureOptions();
    // Without a user id no process gets details, not even pid 100, which has them in the other
    // tests.
    o.detailsUid.reset();
    auto table = ProcTable::read(o);
    const Process *p = find(table, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->cwd.has_value());
    EXPECT_TRUE(p->arguments.isEmpty());
    EXPECT_TRUE(p->environment.isEmpty());

    // A caller that already holds this incarnation's arguments skips them;
    // the working directory is still read.
    QList<std::pair<qint32, quint64>> asked;
    o = fixtureOptions();
    // Records each query and refuses it. It captures the list by reference, so the list has to
    // outlive the read.
    o.wantsArguments = [&](qint32 pid, quint64 ticks) {
        asked.append({pid, ticks});
        return false;
    };
    // Assigning the new table invalidates the old pointer, so the lookup must be repeated.
    table = ProcTable::read(o);
    p = find(table, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cwd, std::optional<QString>("/home/u/project"));
    EXPECT_TRUE(p->arguments.isEmpty());
    EXPECT_TRUE(p->environment.isEmpty());
    // Pids 1 and 200 are never asked about, and the others are asked once each. The start ticks go
    // along with the pid because a pid can be reused.
    EXPECT_EQ(asked, (QList<std::pair<qint32, quint64>>{{100, 12345}, {300, 20000}, {301, 20001}}));
}

TEST(ProcTable, GivenBootTimeAndClockRate)
{
    auto o = fixtureOptions();
    // Takes precedence over the fixture's own boot time of 1700000000.
    o.bootTime = 1000;
    o.clockTicks = 250;
    const auto table = ProcTable::read(o);
    const Process *p = find(table, 100);
    ASSERT_NE(p, nullptr);
    // 12345 / 250 = 49.38, so the start time is 1049.38.
    EXPECT_EQ(p->startTime, Core::Date{1000.0 + 12345.0 / 250.0});
    EXPECT_EQ(p->cpuTimeNs, 1'200'000'000ull); // 300 ticks at 250 Hz

    EXPECT_EQ(ProcTable::readBootTime(basic), std::optional<qint64>(1700000000));
    EXPECT_EQ(ProcTable::readBootTime(basic + "/missing"), std::nullopt);
}

TEST(ProcTable, UnreadableRootIsEmpty)
{
    auto o = fixtureOptions();
    o.procRoot = basic + "/no-such-folder";
    EXPECT_TRUE(ProcTable::read(o).isEmpty());
}

TEST(ProcTable, ParsesStatLines)
{
    struct Row {
        const char *name;
        QByteArray line;
        std::optional<ProcTable::Stat> expected;
    };
    // Continues each line after the session field. User time 70, system time 30 and start time 999
    // come from here; the truncated row stops before the start time and is therefore rejected.
    const QByteArray tail = " 0 -1 4194560 1 2 3 4 70 30 0 0 20 0 1 0 999 100 200\n";
    // In the second row the name runs from the first opening to the last closing parenthesis,
    // giving "a) (b c)". An empty name is valid, but a missing parenthesis or a non-numeric parent
    // rejects the line.
    TestTable::forEach<Row>(
        {
            {"plain", "7 (bash) S 6 7 7" + tail, ProcTable::Stat{"bash", 'S', 6, 4194560, 70, 30, 999, 4, 1}},
            {"spaces and parentheses", "7 (a) (b c)) R 6 7 7" + tail,
             ProcTable::Stat{"a) (b c)", 'R', 6, 4194560, 70, 30, 999, 4, 1}},
            {"empty name", "7 () S 6 7 7" + tail, ProcTable::Stat{"", 'S', 6, 4194560, 70, 30, 999, 4, 1}},
            {"truncated", "7 (bash) S 6 7 7 0 -1 4194560 1 2 3 4 70 30", std::nullopt},
            {"no closing parenthesis", "7 (bash S 6 7 7" + tail, std::nullopt},
            {"ppid not a number", "7 (bash) S x 7 7" + tail, std::nullopt},
            {"empty", "", std::nullopt},
        },
        [](const Row &row) { EXPECT_TRUE(ProcTable::parseStat(row.line) == row.expected); });
}

TEST(ProcTable, SplitsArgumentAreas)
{
    struct Row {
        const char *name;
        QByteArray area;
        QStringList expected;
    };
    // Lengths are given explicitly because a plain literal would end at its first NUL. An empty
    // piece counts only if a non-empty one follows: "a\0\0c\0" gives three arguments,
    // "a\0b\0\0\0\0" gives two. The invalid byte's literal is split since "\xffa" would be read as
    // one hex escape.
    TestTable::forEach<Row>(
        {
            {"empty argument inside the vector", QByteArray("a\0\0c\0", 5), {"a", "", "c"}},
            {"trailing NUL run adds nothing", QByteArray("a\0b\0\0\0\0", 7), {"a", "b"}},
            {"last piece without NUL", QByteArray("a\0b", 3), {"a", "b"}},
            {"rewritten title", QByteArray("nginx: worker process"), {"nginx: worker process"}},
            {"nothing", QByteArray(), {}},
            {"only NULs", QByteArray("\0\0", 2), {}},
            {"invalid UTF-8 replaced",
             QByteArray("\xff"
                        "a\0",
                        3),
             {QString(QChar::ReplacementCharacter) + "a"}},
        },
        [](const Row &row) { EXPECT_EQ(ProcTable::parseArguments(row.area).toList(), row.expected); });
}

TEST(ProcTable, KeepsOnlyWantedEnvironmentNames)
{
    // 68 counts every byte including the last written NUL; it must be updated whenever the text
    // changes.
    const QByteArray area("TMUX=/tmp/t,1,0\0SECRET=x\0=y\0TERM_PROGRAM\0VSCODE_PID=a=b\0TMUX=second\0", 68);
    const auto env = ProcTable::parseEnvironment(area, launcherKeys);
    // SECRET isn't wanted, "=y" has no name and TERM_PROGRAM has no equals sign, so all three drop
    // out. The later TMUX entry replaces the earlier one.
    EXPECT_EQ(env, (QHash<QString, QString>{{"TMUX", "second"}, {"VSCODE_PID", "a=b"}}));
    // An empty set of names selects nothing rather than everything.
    EXPECT_TRUE(ProcTable::parseEnvironment(area, {}).isEmpty());
}

TEST(ProcTableLive, FindsOurChildWithItsDetails)
{
    SleepingChild child;
    ASSERT_TRUE(child.started);

    ProcTable::Options o;
    // Must equal the child's effective user, otherwise the detail checks below would find nothing.
    o.detailsUid = quint32(::geteuid());
    o.environmentKeys = launcherKeys;
    const auto table = ProcTable::read(o);
    const Process *p = find(table, child.pid());
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(p->ppid, qint32(::getpid()));
    EXPECT_EQ(p->uid, quint32(::geteuid()));
    EXPECT_EQ(p->name, "sleep");
    EXPECT_EQ(p->exePath, QFileInfo(child.program).canonicalFilePath());
    EXPECT_EQ(p->arguments, QStringList({child.program, "30", "1"}));
    // The kernel reports resolved paths, so the expected one is made canonical in case the
    // temporary folder lies behind a symlink.
    EXPECT_EQ(p->cwd, std::optional<QString>(QFileInfo(child.dir.path()).canonicalFilePath()));
    EXPECT_EQ(p->environment, (QHash<QString, QString>{{"TERM_PROGRAM", "ferrowick-test"}}));
    EXPECT_TRUE(p->footprint.has_value());
    EXPECT_EQ(std::optional(p->startTicks), ProcTable::readStartTicks(child.pid()));
    EXPECT_TRUE(find(table, qint32(::getpid())) != nullptr);

    // The start time agrees with our own, give or take the time between the
    // two starts; both come from the same boot time and clock.
    const Process *self = find(table, qint32(::getpid()));
    // Equality is allowed because both processes can start within the same clock tick.
    EXPECT_GE(p->startTime, self->startTime);
}

TEST(ProcTable, ReadsOneProcessLikeTheWholeTable)
{
    const auto table = ProcTable::read(fixtureOptions());
    for (const qint32 pid : {1, 100, 200, 300}) {
        // Adds the pid to failure messages, which would otherwise not show which pass of the loop
        // failed.
        SCOPED_TRACE(pid);
        const auto one = ProcTable::readProcess(pid, fixtureOptions());
        ASSERT_TRUE(one.has_value());
        EXPECT_TRUE(*one == *find(table, pid));
    }
    // A kernel thread, a vanished process, a missing one and pid 0 are nothing.
    for (const qint32 pid : {2, 4242, 999, 0, -1})
        EXPECT_FALSE(ProcTable::readProcess(pid, fixtureOptions()).has_value()) << pid;
}
