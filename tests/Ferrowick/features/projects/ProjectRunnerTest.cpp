#include "Ferrowick/features/projects/ProjectRunner.h"

#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <signal.h>

using Core::Project;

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
    bool waitExit() { return waitFor([this] { return status.has_value(); }); }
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
    runner.start(project("env", R"(pwd; echo "$FORCE_COLOR $NO_COLOR $FERROWICK"; if read x; then echo input; else echo no-input; fi)",
                         dir.path()),
                 c.onLines(), c.onExit());
    ASSERT_TRUE(c.waitExit());
    ASSERT_TRUE(c.waitFor([&] { return c.lines.size() >= 3; }));
    EXPECT_EQ(c.lines, (QStringList{QFileInfo(dir.path()).canonicalFilePath(), "0 1 1", "no-input"}));
}

TEST_F(ProjectRunnerTest, MissingFolderFailsWithTheReasonAndLeavesNoRecord)
{
    Collector c;
    const auto r = runner.start(project("gone", "echo hi", QDir::tempPath() + "/no-such-folder-here"), c.onLines(),
                                c.onExit());
    EXPECT_EQ(r.outcome, ProjectRunner::StartResult::Outcome::failed);
    EXPECT_TRUE(r.error.contains("No such file or directory")) << r.error.toStdString();
    EXPECT_FALSE(runner.pid("gone"));
    // Nothing was recorded, so it can be tried again.
    EXPECT_EQ(runner.start(project("gone", "echo hi", QDir::tempPath() + "/no-such-folder-here"), c.onLines(),
                           c.onExit()).outcome,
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

TEST_F(ProjectRunnerTest, DescendantsComeAfterTheirOwnDescendants)
{
    // P(1) has A(2) and B(3); A has A1(4); A1 has A11(5).
    const QHash<qint32, QList<qint32>> children{{1, {2, 3}}, {2, {4}}, {4, {5}}};
    EXPECT_EQ(ProjectRunner::descendants(1, children), (QList<qint32>{5, 4, 2, 3}));
    EXPECT_TRUE(ProjectRunner::descendants(3, children).isEmpty());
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
    const qint32 shell = *runner.pid("tree");
    QList<qint32> tree;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree = ProjectRunner::descendants(shell)).size() == 3; }, 10000));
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

TEST_F(ProjectRunnerTest, BackgroundOutputAfterTheShellExitsIsKept)
{
    Collector c;
    QTemporaryDir dir;
    const QString gate = dir.filePath("go");
    // The background child writes only once the test has seen the exit.
    runner.start(project("bg", QStringLiteral("(while [ ! -e '%1' ]; do sleep 0.05; done; echo late) & echo early").arg(gate)),
                 c.onLines(), c.onExit());
    ASSERT_TRUE(c.waitExit());
    EXPECT_EQ(*c.status, 0);
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.waitFor([&] { return c.lines.size() == 2; }));
    EXPECT_EQ(c.lines, (QStringList{"early", "late"}));
    EXPECT_EQ(c.linesAtExit, 1);
}
