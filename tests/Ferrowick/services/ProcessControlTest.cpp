#include "Ferrowick/services/ProcessControl.h"

#include "ChildProcesses.h"
#include "Ferrowick/engine/Workspace.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include <unistd.h>

using ChildProcesses::Live;

namespace {

// Process control asks the workspace for the service manager's pid; this
// one has no installed applications.
class ProcessControlTest : public ::testing::Test {
protected:
    Workspace workspace{Platform::DesktopApps::Index{}};
    void TearDown() override
    {
        for (const Live &l : std::as_const(started))
            ChildProcesses::kill(l);
    }

    // Remembers what the test started so it is ended whatever happens.
    QList<Live> track(const QList<Live> &lives)
    {
        started += lives;
        return lives;
    }

    QList<Live> started;
};

QList<qint32> pidsOf(const QList<Live> &lives)
{
    QList<qint32> pids;
    for (const Live &l : lives)
        pids << l.pid;
    return pids;
}

const Live *named(const QList<Live> &lives, const QString &name)
{
    for (const Live &l : lives)
        if (l.name == name)
            return &l;
    return nullptr;
}

Core::Date startTimeOf(qint32 pid)
{
    return Platform::ProcTable::readProcess(pid).value_or(Platform::ProcTable::Process{}).startTime;
}

// A shell that answers SIGTERM by writing "got" and exiting normally; ended
// by SIGKILL instead, it would crash. So how it ended tells which signal came
// first. It says when its trap is set.
const QString answersTerm = QStringLiteral("trap 'echo > got; exit 0' TERM; echo > ready; while :; do sleep 0.1; done");

bool trapSet(const QTemporaryDir &dir)
{
    return QTest::qWaitFor([&] { return QFile::exists(dir.path() + "/ready"); }, 10000);
}

bool endedByTerm(ChildProcesses::Shell &shell, const QTemporaryDir &dir)
{
    return shell.process.waitForFinished(10000) && shell.process.exitStatus() == QProcess::NormalExit &&
           shell.process.exitCode() == 0 && QFile::exists(dir.path() + "/got");
}

} // namespace

TEST_F(ProcessControlTest, KillTreeEndsTheTreeAfterGraceButSparesDatabaseServers)
{
    QTemporaryDir dir;
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ChildProcesses::copyProgram(sleep, dir.path(), QStringLiteral("postgres"));
    ChildProcesses::copyProgram(sleep, dir.path(), QStringLiteral("postgres-helper"));
    // Both copies ignore SIGTERM; only the one named exactly like a database
    // server is spared the SIGKILL after the grace period.
    ChildProcesses::Shell tree(QStringLiteral("sleep 30 &\n"
                                              "(trap '' TERM; exec ./postgres 30) &\n"
                                              "(trap '' TERM; exec ./postgres-helper 30) &\n"
                                              "wait"),
                               dir.path());
    ASSERT_TRUE(tree.started && tree.self);
    const QList<Live> children =
        track(ChildProcesses::waitForChildren(tree.pid(), 3, {"sleep", "postgres", "postgres-helper"}));
    ASSERT_EQ(children.size(), 3);
    const Live sleeper = *named(children, "sleep");
    const Live database = *named(children, "postgres");
    const Live stubborn = *named(children, "postgres-helper");

    QList<ProcessControl::Target> targets;
    for (const qint32 pid : QList<qint32>{tree.pid()} + pidsOf(children))
        targets.append({pid, startTimeOf(pid)});
    ProcessControl::killTree(workspace, targets, false);

    EXPECT_TRUE(tree.process.waitForFinished(10000));
    EXPECT_TRUE(ChildProcesses::waitUntilEnded(sleeper));
    EXPECT_FALSE(ChildProcesses::ended(stubborn));         // SIGTERM ignored; the grace period runs
    EXPECT_TRUE(ChildProcesses::waitUntilEnded(stubborn)); // SIGKILL after the grace period
    // The survivors were judged together, so the database server was spared.
    EXPECT_FALSE(ChildProcesses::ended(database));
}

TEST_F(ProcessControlTest, ForceKillsAtOnceAndSparesNothing)
{
    QTemporaryDir dir;
    ChildProcesses::copyProgram(QStandardPaths::findExecutable(QStringLiteral("sleep")), dir.path(),
                                QStringLiteral("postgres"));
    ChildProcesses::Shell tree(QStringLiteral("(trap '' TERM; exec ./postgres 30) &\nwait"), dir.path());
    ASSERT_TRUE(tree.started && tree.self);
    const QList<Live> children = track(ChildProcesses::waitForChildren(tree.pid(), 1, {"postgres"}));
    ASSERT_EQ(children.size(), 1);

    // Targets as a snapshot saw them, start times current.
    QList<ProcessControl::Target> targets;
    for (const qint32 pid : QList<qint32>{tree.pid(), children.first().pid})
        targets.append({pid, startTimeOf(pid)});
    ProcessControl::killTree(workspace, targets, true);

    EXPECT_TRUE(tree.process.waitForFinished(10000));
    EXPECT_EQ(tree.process.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(ChildProcesses::waitUntilEnded(children.first(), 2000)); // no grace period
}

TEST_F(ProcessControlTest, StaleStartTimesAreNeverSignalled)
{
    QTemporaryDir dir;
    ChildProcesses::Shell shell(answersTerm, dir.path());
    ASSERT_TRUE(shell.started && shell.self && trapSet(dir));
    const Core::Date start = startTimeOf(shell.pid());
    const Core::Date stale = start.addingTimeInterval(1);

    // A forced kill of a target and a forced quit of a group whose leader
    // started at another time: the pid has been taken over since.
    ProcessControl::killTree(workspace, QList<ProcessControl::Target>{{shell.pid(), stale}}, true);
    Core::AppGroup group;
    group.key = "/bin/sh";
    group.name = "sh";
    group.leaderPID = shell.pid();
    group.pids = {shell.pid()};
    group.startTime = stale;
    ProcessControl::quit(workspace, group, true);

    // The right start time gets through, and the SIGTERM is the first signal
    // the shell sees.
    ProcessControl::killTree(workspace, QList<ProcessControl::Target>{{shell.pid(), start}}, false);
    EXPECT_TRUE(endedByTerm(shell, dir));
}

TEST_F(ProcessControlTest, QuitWithoutARunningApplicationKillsTheGroup)
{
    struct Row {
        const char *name;
        std::optional<QString> bundleID;
    };
    TestTable::forEach<Row>({{"no bundle identifier", std::nullopt},
                             {"bundle identifier not running", QStringLiteral("org.example.NotRunning")}},
                            [this](const Row &row) {
                                QTemporaryDir dir;
                                ChildProcesses::Shell shell(answersTerm, dir.path());
                                ASSERT_TRUE(shell.started && shell.self && trapSet(dir));
                                Core::AppGroup group;
                                group.key = "/bin/sh";
                                group.name = "sh";
                                group.bundleID = row.bundleID;
                                group.leaderPID = shell.pid();
                                group.pids = {shell.pid()};
                                group.startTime = startTimeOf(shell.pid());
                                ProcessControl::quit(workspace, group, false);
                                EXPECT_TRUE(endedByTerm(shell, dir));
                            });
}

// A part of the desktop session is never signalled, whichever way it is
// asked for and with force: nothing is delivered and it runs on.
TEST_F(ProcessControlTest, NeverSignalsAPartOfTheDesktopSession)
{
    QTemporaryDir dir;
    ChildProcesses::Shell shell(answersTerm, dir.path());
    ASSERT_TRUE(shell.started && shell.self && trapSet(dir));
    const Core::Date start = startTimeOf(shell.pid());
    workspace.sessionWatch().setParts({shell.pid()});

    Core::AppGroup group;
    group.key = "/bin/sh";
    group.name = "sh";
    group.leaderPID = shell.pid();
    group.pids = {shell.pid()};
    group.startTime = start;
    group.startTimes = {start};
    EXPECT_FALSE(ProcessControl::quit(workspace, group, true));
    EXPECT_EQ(ProcessControl::killTree(workspace, QList<ProcessControl::Target>{{shell.pid(), start}}, true), 0);
    RunningApplication app;
    app.pid = shell.pid();
    app.startTicks = shell.self->startTicks;
    EXPECT_FALSE(workspace.terminate(app, true));

    // Once it is no part of the session, the same request reaches it, and
    // the SIGTERM is the first signal it has seen.
    workspace.sessionWatch().setParts({});
    EXPECT_TRUE(ProcessControl::quit(workspace, group, false));
    EXPECT_TRUE(endedByTerm(shell, dir));
}

namespace {
std::atomic<int> termsReceived{0};
void countTerm(int) { termsReceived.fetch_add(1); }
} // namespace

// pid 0 (our process group), a negative pid and our own pid are passed over,
// with and without force, while a process of the test listed after them is
// signalled by the same call: so the calls did run, and skipped only those.
TEST_F(ProcessControlTest, NeverSignalsPidZeroNegativeOrOurOwn)
{
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = countTerm;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &counting, &previous), 0);
    termsReceived = 0;
    const qint32 own = qint32(::getpid());

    QTemporaryDir termDir, killDir;
    ChildProcesses::Shell termed(answersTerm, termDir.path());
    ChildProcesses::Shell killed(answersTerm, killDir.path());
    ASSERT_TRUE(termed.started && termed.self && trapSet(termDir));
    ASSERT_TRUE(killed.started && killed.self && trapSet(killDir));

    ProcessControl::killTree(workspace,
                             QList<ProcessControl::Target>{
                                 {0, {}}, {-3, {}}, {own, startTimeOf(own)}, {termed.pid(), startTimeOf(termed.pid())}},
                             false);
    EXPECT_TRUE(endedByTerm(termed, termDir));
    EXPECT_EQ(termsReceived.load(), 0); // no SIGTERM reached this program

    // Forced, with our own start time: were we signalled, this program
    // would end here; the shell listed after us ends by SIGKILL.
    ProcessControl::killTree(workspace,
                             QList<ProcessControl::Target>{
                                 {0, {}}, {-3, {}}, {own, startTimeOf(own)}, {killed.pid(), startTimeOf(killed.pid())}},
                             true);
    EXPECT_TRUE(killed.process.waitForFinished(10000));
    EXPECT_EQ(killed.process.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(QFile::exists(killDir.path() + "/got"));

    EXPECT_EQ(termsReceived.load(), 0);
    sigaction(SIGTERM, &previous, nullptr);
}

TEST(ProcessControl, SparedNamesAreExactlyTheDatabaseServers)
{
    EXPECT_EQ(ProcessControl::sparedNames(),
              QSet<QString>({"postgres", "mysqld", "mariadbd", "mongod", "redis-server", "valkey-server"}));
}
