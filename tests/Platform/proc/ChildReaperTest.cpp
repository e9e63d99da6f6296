#include "Platform/proc/ChildReaper.h"
#include "Platform/proc/ChildProcess.h"
#include "Platform/support/Zombies.h"
#include "common/TempHome.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A tool that leaves a child running comes back with its own exit status,
// and the child it left, which comes to us as an orphan, is waited for when
// it ends. So is every other orphan, while the exit of a child someone waits
// for (a tool's, QProcess's) is theirs to read.
TEST(ChildReaper, ReapsOrphansAndLeavesTheChildrenOthersWaitFor)
{
    TempHome home;
    Platform::ChildReaper::adoptOrphans();
    const QString gate = home.path() + "/gate";
    const QString script = "(while [ ! -e '" + gate + "' ]; do sleep 0.05; done) & echo $!; exit 7";
    QList<qint32> leftBehind;
    for (int i = 0; i < 5; ++i) {
        const auto r = Platform::ChildProcess::run("/bin/sh", {"-c", script}, std::nullopt, 10s);
        EXPECT_EQ(r.status, 7);
        leftBehind << r.standardOutput.trimmed().toInt();
        // While the reaper is busy with the tool's ending, a child that
        // QProcess waits for ends too.
        QProcess process;
        process.start("/bin/sh", {"-c", "exit 5"});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 5);
    }
    QFile(gate).open(QIODevice::WriteOnly);
    for (qint32 pid : std::as_const(leftBehind))
        EXPECT_TRUE(QTest::qWaitFor([&] { return Zombies::reaped(pid); }, 20000)) << "orphan " << pid;
    EXPECT_EQ(Zombies::ofThisProgram(), QList<qint32>{});
}
