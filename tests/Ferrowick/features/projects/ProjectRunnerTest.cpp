#include "Ferrowick/features/projects/ProjectRunner.h"
#include "Platform/proc/PipedChild.h"

#include "MarkedProcesses.h"
#include "ScriptedRuns.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <signal.h>
#include <unistd.h>

using Core::Project;
using MarkedProcesses::sleepers;

namespace {

// What one child reported, filled on its reader thread.
struct Collector {
    std::mutex mutex;
    QStringList lines;
    std::optional<qint32> status;
    qsizetype linesAtExit = -1;

    ProjectRunner::LinesHandler onLines()
    {
        return [this](const QString &, const QStringList &batch) {
            std::lock_guard lock(mutex);
            lines += batch;
        };
    }
    ProjectRunner::ExitHandler onExit()
    {
        return [this](const QString &, qint32 s) {
            std::lock_guard lock(mutex);
            status = s;
            linesAtExit = lines.size();
        };
    }
    // Waits, running the event loop (the SIGKILL after the grace is a timer).
    bool waitFor(const std::function<bool()> &done, int ms = 15000)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return done();
            },
            ms);
    }
    bool waitExit()
    {
        return waitFor([this] { return status.has_value(); });
    }
};

Project project(const QString &id, const QString &command, const QString &cwd = QDir::tempPath())
{
    return Project(id, id, Project::Kind::custom, cwd, command, std::nullopt, std::nullopt, QStringLiteral("T"));
}

bool gone(qint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

class ProjectRunnerTest : public ::testing::Test {
protected:
    TempHome home; // the login shell reads its profile from here
    ProjectRunner runner{QStringLiteral("/bin/sh")};
};

} // namespace

TEST_F(ProjectRunnerTest, SplitsOutputOfBothStreamsIntoLines)
{
    struct Row {
        const char *name;
        QString command;
        QStringList lines;
    };
    TestTable::forEach<Row>(
        {
            {"crlf, lf, empty line, no final break", R"(printf 'a\r\nb\n\nc')", {"a", "b", "c"}},
            {"progress with cr", R"(printf '1%%\r50%%\r100%%\r\n')", {"1%", "50%", "100%"}},
            {"standard error too", R"(printf 'to err\n' >&2)", {"to err"}},
        },
        [&](const Row &row) {
            Collector c;
            ASSERT_EQ(runner.start(project(row.name, row.command), c.onLines(), c.onExit()).outcome,
                      ProjectRunner::StartResult::Outcome::launched);
            ASSERT_TRUE(c.waitExit());
            ASSERT_TRUE(c.waitFor([&] { return c.lines.size() >= row.lines.size(); }));
            EXPECT_EQ(c.lines, row.lines);
            EXPECT_EQ(*c.status, 0);
            runner.forget(row.name);
        });
}

TEST_F(ProjectRunnerTest, RunsInTheFolderWithItsEnvironmentAndNoInput)
{
    QTemporaryDir dir;
    Collector c;
    runner.start(
        project("env",
                R"(pwd; echo "$FORCE_COLOR $NO_COLOR $FERROWICK"; if read x; then echo input; else echo no-input; fi)",
                dir.path()),
        c.onLines(), c.onExit());
    ASSERT_TRUE(c.waitExit());
    ASSERT_TRUE(c.waitFor([&] { return c.lines.size() >= 3; }));
    EXPECT_EQ(c.lines, (QStringList{QFileInfo(dir.path()).canonicalFilePath(), "0 1 1", "no-input"}));
}

TEST_F(ProjectRunnerTest, MissingFolderFailsWithTheReasonAndLeavesNoRecord)
{
    Collector c;
    const auto r =
        runner.start(project("gone", "echo hi", QDir::tempPath() + "/no-such-folder-here"), c.onLines(), c.onExit());
    EXPECT_EQ(r.outcome, ProjectRunner::StartResult::Outcome::failed);
    EXPECT_TRUE(r.error.contains("No such file or directory")) << r.error.toStdString();
    EXPECT_FALSE(runner.pid("gone"));
    // Nothing was recorded, so it can be tried again.
    EXPECT_EQ(
        runner.start(project("gone", "echo hi", QDir::tempPath() + "/no-such-folder-here"), c.onLines(), c.onExit())
            .outcome,
        ProjectRunner::StartResult::Outcome::failed);
}

TEST_F(ProjectRunnerTest, SecondStartOfARecordedIdLaunchesNothing)
{
    Collector first, second;
    ASSERT_EQ(runner.start(project("dup", "echo once; exec sleep 30"), first.onLines(), first.onExit()).outcome,
              ProjectRunner::StartResult::Outcome::launched);
    const auto pid = runner.pid("dup");
    EXPECT_EQ(runner.start(project("dup", "echo twice"), second.onLines(), second.onExit()).outcome,
              ProjectRunner::StartResult::Outcome::alreadyRecorded);
    EXPECT_EQ(runner.pid("dup"), pid);
    ASSERT_TRUE(first.waitFor([&] { return !first.lines.isEmpty(); }));
    runner.stop("dup");
    ASSERT_TRUE(first.waitExit());
    EXPECT_EQ(first.lines, QStringList{"once"});
    EXPECT_TRUE(second.lines.isEmpty());
    EXPECT_FALSE(second.status);
    EXPECT_FALSE(runner.pid("dup"));
}

// Driven through the spawner alone: what a launch is made of, how its reports
// reach the caller, and how a stop reaches the run it recorded.
TEST(ProjectRunnerSpawn, LaunchesTheCommandUnderTheShellAndReportsEachRunByItsID)
{
    ScriptedRuns scripted;
    ProjectRunner runner(QStringLiteral("/bin/sh"), scripted.options());
    Collector c;
    scripted.refuse = QStringLiteral("no room");
    const auto refused = runner.start(project("web", "npm run dev", "/code/web"), c.onLines(), c.onExit());
    EXPECT_EQ(refused.outcome, ProjectRunner::StartResult::Outcome::failed);
    EXPECT_EQ(refused.error, "no room");
    EXPECT_FALSE(runner.pid("web"));

    ASSERT_EQ(runner.start(project("web", "npm run dev", "/code/web"), c.onLines(), c.onExit()).outcome,
              ProjectRunner::StartResult::Outcome::launched);
    ASSERT_EQ(scripted.runs.size(), 1);
    const Platform::PipedChild::Launch &launch = scripted.runs[0].launch;
    EXPECT_EQ(launch.program, "/bin/sh");
    EXPECT_EQ(launch.arguments, (QStringList{"-lc", "npm run dev"}));
    EXPECT_EQ(launch.cwd, "/code/web");
    EXPECT_EQ(launch.environment.value("NO_COLOR"), "1");
    EXPECT_EQ(launch.environment.value("FORCE_COLOR"), "0");
    // The run's marker names this run alone.
    const QString marker = launch.environment.value(Platform::RunContainment::markerName());
    EXPECT_FALSE(marker.isEmpty());
    ASSERT_TRUE(launch.containment);
    EXPECT_EQ(runner.containments().value("web"), launch.containment);
    EXPECT_EQ(runner.pid("web"), ScriptedRuns::firstPid);

    scripted.runs[0].lines({"ready", "listening"});
    // A stop signals the recorded run and, after the grace, kills what is
    // left of it, though the record is gone by then.
    runner.stop("web");
    EXPECT_FALSE(runner.pid("web"));
    ASSERT_EQ(scripted.signalled.size(), 1);
    EXPECT_EQ(scripted.signalled[0].run, launch.containment.get());
    EXPECT_EQ(scripted.signalled[0].signal, SIGTERM);
    ASSERT_EQ(scripted.afterGrace.size(), 1);
    scripted.afterGrace.takeFirst()();
    ASSERT_EQ(scripted.signalled.size(), 2);
    EXPECT_EQ(scripted.signalled[1].run, launch.containment.get());
    EXPECT_EQ(scripted.signalled[1].signal, SIGKILL);
    scripted.exit(0, SIGTERM);
    EXPECT_EQ(c.lines, (QStringList{"ready", "listening"}));
    EXPECT_EQ(c.status, SIGTERM);

    // The next run of the project is a run of its own.
    ASSERT_EQ(runner.start(project("web", "npm run dev", "/code/web"), c.onLines(), c.onExit()).outcome,
              ProjectRunner::StartResult::Outcome::launched);
    ASSERT_EQ(scripted.runs.size(), 2);
    EXPECT_NE(scripted.runs[1].launch.environment.value(Platform::RunContainment::markerName()), marker);
    EXPECT_NE(scripted.runs[1].launch.containment, launch.containment);
}

TEST_F(ProjectRunnerTest, StopEndsTheWholeTreeAndTheExitStillArrives)
{
    Collector c;
    // shell -> server -> two workers. The shell keeps waiting after its
    // server ends, so it is still there for its own signal, which comes
    // last: a bare `wait` could return and end the shell with status 0
    // in between.
    runner.start(project("tree", "sh -c 'sleep 60 & sleep 60 & wait' & while :; do wait; done"), c.onLines(),
                 c.onExit());
    QList<qint32> tree;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree = runner.processes("tree")).size() == 4; }, 10000));
    runner.stop("tree");
    EXPECT_FALSE(runner.pid("tree"));
    ASSERT_TRUE(c.waitExit());
    EXPECT_EQ(*c.status, SIGTERM);
    for (qint32 p : tree)
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(p); }, 10000)) << p;
}

TEST_F(ProjectRunnerTest, ChildIgnoringTerminationIsKilledAfterTheGrace)
{
    Collector c;
    runner.start(project("stubborn", "trap '' TERM; echo ready; while :; do sleep 1; done"), c.onLines(), c.onExit());
    ASSERT_TRUE(c.waitFor([&] { return !c.lines.isEmpty(); }));
    runner.stop("stubborn");
    ASSERT_TRUE(c.waitExit());
    EXPECT_EQ(*c.status, SIGKILL);
}

TEST_F(ProjectRunnerTest, BackgroundOutputAfterTheShellExitsIsKeptAndTheRunLastsUntilItEnds)
{
    Collector c;
    QTemporaryDir dir;
    const QString gate = dir.filePath("go");
    // The background child writes only once the test has seen the shell end.
    runner.start(
        project("bg", QStringLiteral("(while [ ! -e '%1' ]; do sleep 0.05; done; echo late) & echo early").arg(gate)),
        c.onLines(), c.onExit());
    const qint32 shell = *runner.pid("bg");
    ASSERT_TRUE(c.waitFor([&] { return !c.lines.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone(shell); }, 10000));
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.waitExit());
    EXPECT_EQ(*c.status, 0);
    EXPECT_EQ(c.lines, (QStringList{"early", "late"}));
    EXPECT_EQ(c.linesAtExit, 2);
}

TEST(ProjectRunnerShell, TheAccountsShellWhenItIsAnExecutablePosixShellElseBinSh)
{
    QTemporaryDir dir;
    const QString zsh = dir.filePath("zsh");
    const QString fish = dir.filePath("fish");
    const QString plain = dir.filePath("plain/bash");
    for (const QString &path : {zsh, fish, plain}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec /bin/sh \"$@\"\n");
        f.close();
        f.setPermissions(path == plain ? QFile::ReadOwner | QFile::WriteOwner
                                       : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Row {
        const char *name;
        std::optional<QString> account;
        QString used;
    };
    TestTable::forEach<Row>(
        {
            {"no entry for the user", std::nullopt, "/bin/bash"},
            {"empty", QString(), "/bin/bash"},
            {"relative", "bash", "/bin/bash"},
            {"a POSIX shell", zsh, zsh},
            {"another family", fish, "/bin/bash"},
            {"not executable", plain, "/bin/bash"},
            {"missing", dir.filePath("ksh"), "/bin/bash"},
        },
        [](const Row &row) { EXPECT_EQ(Platform::PipedChild::loginShell(row.account), row.used); });
}

// Without a shell of its own, a runner starts the commands under the shell
// the user database names, as a login shell.
TEST(ProjectRunnerShell, RunsUnderTheShellTheUserDatabaseNames)
{
    TempHome home;
    QTemporaryDir dir;
    const QString bash = dir.filePath("bash");
    {
        QFile f(bash);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"account shell: $1\"\nexec /bin/sh \"$@\"\n");
    }
    QFile::setPermissions(bash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProjectRunner::Options options;
    options.accountShell = [&] { return std::optional<QString>(bash); };
    ProjectRunner runner({}, options);
    EXPECT_EQ(runner.shell(), bash);
    Collector c;
    runner.start(project("login", "echo ran"), c.onLines(), c.onExit());
    ASSERT_TRUE(c.waitExit());
    ASSERT_TRUE(c.waitFor([&] { return c.lines.size() >= 2; }));
    EXPECT_EQ(c.lines, (QStringList{"account shell: -lc", "ran"}));
}

using Kind = Platform::RunContainment::Kind;

// How the run is held: whatever this machine offers first, or the process
// group with us as subreaper, which every machine offers.
struct Placement {
    const char *name;
    QList<Kind> kinds;
};

// A sleep's length that names this test program alone: ctest runs the
// placements side by side, and each must find, and sweep, only its own.
QString mark(int n)
{
    return QStringLiteral("303.%1%2").arg(::getpid(), 7, 10, QLatin1Char('0')).arg(n, 3, 10, QLatin1Char('0'));
}

class ProjectRunContainmentTest : public ::testing::TestWithParam<Placement> {
protected:
    ProjectRunner::Options options()
    {
        ProjectRunner::Options o;
        o.containment.kinds = GetParam().kinds;
        o.afterGrace = [this](std::function<void()> work) { graceWork.append(std::move(work)); };
        o.waitOutGrace = [this](const std::function<bool()> &ended) {
            endedBeforeKill.append(ended());
            while (!graceWork.isEmpty())
                graceWork.takeFirst()();
        };
        // Notes what each signal was for, then sends it the run's own way.
        o.signalRun = [this](Platform::RunContainment &run, int signal) {
            Signalled s{signal, {}};
            for (qint32 pid : run.processes()) {
                if (const auto l = ChildProcesses::live(pid))
                    s.targets.append(*l);
            }
            signalled.append(s);
            signal == SIGKILL ? run.kill() : run.terminate();
        };
        return o;
    }
    void endGrace()
    {
        while (!graceWork.isEmpty())
            graceWork.takeFirst()();
    }
    // Ends what a failed case left, so no test leaves a process behind.
    void TearDown() override { MarkedProcesses::killAll(mark(0).chopped(3) + u'*'); }

    TempHome home;
    QList<std::function<void()>> graceWork; // the SIGKILLs waiting for the grace to end
    QList<bool> endedBeforeKill;
    struct Signalled {
        int signal = 0;
        QList<ChildProcesses::Live> targets; // the living processes it went to
    };
    QList<Signalled> signalled;
    ProjectRunner runner{QStringLiteral("/bin/sh"), options()};
};

// The process and every living descendant, by pid.
QList<ChildProcesses::Live> treeOf(qint32 root)
{
    QList<ChildProcesses::Live> tree;
    if (const auto l = ChildProcesses::live(root))
        tree.append(*l);
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += ChildProcesses::childrenOf(tree[i].pid);
    return tree;
}

QList<std::pair<qint32, quint64>> byPid(const QList<ChildProcesses::Live> &processes)
{
    QList<std::pair<qint32, quint64>> out;
    for (const auto &l : processes)
        out.append({l.pid, l.startTicks});
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(Placements, ProjectRunContainmentTest,
                         ::testing::Values(Placement{"machine",
                                                     {Kind::userScope, Kind::childCgroup, Kind::processGroup}},
                                           Placement{"subreaper", {Kind::processGroup}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Processes a run leaves behind: in the background, behind a double fork, in
// a session of their own, deaf to SIGTERM. Each keeps the run going until
// Stop ends it.
TEST_P(ProjectRunContainmentTest, StopEndsEveryProcessTheRunLeftBehind)
{
    struct Row {
        const char *name;
        QString marker;
        QString command;
        bool deafToTerm = false;
    };
    TestTable::forEach<Row>(
        {
            {"background child", mark(101), "sleep " + mark(101) + " & echo started"},
            {"double fork", mark(102), "(sleep " + mark(102) + " &); echo started"},
            {"own session", mark(103), "setsid sleep " + mark(103) + " & echo started"},
            {"ignores SIGTERM", mark(104), "(trap '' TERM; sleep " + mark(104) + ") & echo started", true},
        },
        [&](const Row &row) {
            Collector c;
            bool leftAtExit = true;
            auto onExit = c.onExit();
            ASSERT_EQ(runner
                          .start(project(row.name, row.command), c.onLines(),
                                 [&, onExit](const QString &id, qint32 status) {
                                     leftAtExit = !sleepers(row.marker).isEmpty();
                                     onExit(id, status);
                                 })
                          .outcome,
                      ProjectRunner::StartResult::Outcome::launched);
            if (GetParam().kinds == QList<Kind>{Kind::processGroup}) {
                EXPECT_EQ(runner.containment(row.name), Kind::processGroup);
            }
            const qint32 shell = *runner.pid(row.name);
            QList<ChildProcesses::Live> left;
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !(left = sleepers(row.marker)).isEmpty() && gone(shell); }, 10000));
            // The shell has ended, its leftover is still the run's.
            EXPECT_TRUE(QTest::qWaitFor([&] { return runner.processes(row.name).contains(left[0].pid); }, 10000));
            runner.stop(row.name);
            ASSERT_EQ(graceWork.size(), 1);
            if (row.deafToTerm)
                endGrace();
            EXPECT_TRUE(c.waitExit());
            endGrace();
            EXPECT_FALSE(leftAtExit) << "the run ended while its processes lived";
            for (const auto &l : left)
                EXPECT_TRUE(ChildProcesses::ended(l)) << l.pid;
            EXPECT_EQ(*c.status, 0); // the shell's own status
            runner.forget(row.name);
        });
}

// Quitting ends every run the same way, the grace waited out since no timer
// will fire any more.
TEST_P(ProjectRunContainmentTest, StopAllEndsEveryRunAndWaitsOutTheGrace)
{
    Collector a, b;
    runner.start(project("a", "sleep " + mark(111) + " & echo started"), a.onLines(), a.onExit());
    runner.start(project("b", "(trap '' TERM; sleep " + mark(112) + ") & echo started"), b.onLines(), b.onExit());
    QList<ChildProcesses::Live> left;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            left = sleepers(mark(111)) + sleepers(mark(112));
            return left.size() == 2;
        },
        10000));
    runner.stopAll();
    // The one deaf to SIGTERM was still there when the grace ran out.
    EXPECT_EQ(endedBeforeKill, QList<bool>{false});
    for (const auto &l : left)
        EXPECT_TRUE(ChildProcesses::waitUntilEnded(l)) << l.pid;
    EXPECT_TRUE(a.waitExit());
    EXPECT_TRUE(b.waitExit());
    EXPECT_FALSE(runner.pid("a"));
}

// Stopping one run signals its own processes and no other's: SIGTERM at
// once, SIGKILL after the grace to those still there. Quitting does the
// same for every run.
TEST_P(ProjectRunContainmentTest, EachSignalGoesToExactlyTheRunsOwnProcesses)
{
    Collector a, b;
    runner.start(project("a", "sleep " + mark(201) + " & (trap '' TERM; sleep " + mark(202) + ") & wait"), a.onLines(),
                 a.onExit());
    runner.start(project("b", "sleep " + mark(203) + " & wait"), b.onLines(), b.onExit());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !sleepers(mark(201)).isEmpty() && !sleepers(mark(202)).isEmpty() && !sleepers(mark(203)).isEmpty();
        },
        10000));
    const auto treeA = treeOf(*runner.pid("a"));
    const auto treeB = treeOf(*runner.pid("b"));
    ASSERT_GE(treeA.size(), 3);
    ASSERT_EQ(treeB.size(), 2);
    QList<ChildProcesses::Live> ending = sleepers(mark(201));
    ending.append(treeA[0]);

    runner.stop("a");
    ASSERT_EQ(signalled.size(), 1);
    EXPECT_EQ(signalled[0].signal, SIGTERM);
    EXPECT_EQ(byPid(signalled[0].targets), byPid(treeA));

    // Only what ignores SIGTERM is left for the SIGKILL: the shell and the
    // first sleep end (an exiting process is ended once it is a zombie).
    for (const auto &l : ending)
        ASSERT_TRUE(ChildProcesses::waitUntilEnded(l)) << l.pid;
    QList<ChildProcesses::Live> survivors = treeA;
    survivors.removeIf([](const ChildProcesses::Live &l) { return ChildProcesses::ended(l); });
    ASSERT_FALSE(survivors.isEmpty());
    endGrace();
    ASSERT_EQ(signalled.size(), 2);
    EXPECT_EQ(signalled[1].signal, SIGKILL);
    EXPECT_EQ(byPid(signalled[1].targets), byPid(survivors));
    ASSERT_TRUE(a.waitExit());
    for (const auto &l : treeB)
        EXPECT_FALSE(ChildProcesses::ended(l)) << l.pid;

    runner.stopAll();
    ASSERT_EQ(signalled.size(), 4);
    EXPECT_EQ(signalled[2].signal, SIGTERM);
    EXPECT_EQ(byPid(signalled[2].targets), byPid(treeB));
    EXPECT_EQ(signalled[3].signal, SIGKILL);
    for (const auto &l : signalled[3].targets)
        EXPECT_TRUE(byPid(treeB).contains(std::pair(l.pid, l.startTicks))) << l.pid;
    EXPECT_TRUE(b.waitExit());
}
