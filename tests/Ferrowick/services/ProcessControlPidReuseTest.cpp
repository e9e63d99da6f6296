#include "Ferrowick/services/ProcessControl.h"

#include "ChildProcesses.h"
#include "Ferrowick/engine/Workspace.h"
#include "StoppedShell.h"
#include "common/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

#include <ctime>
#include <unistd.h>

// A pid is given to another process only after its owner is gone, so pid
// reuse is forced here: in a pid namespace of the test's own, where writing
// ns_last_pid decides the next pid, the test runs itself again and ends a
// helper the snapshot showed, then lets a process of its own take that pid.
// When the namespace's first process (the inner test) exits, the kernel ends
// every process left in it, so nothing outlives the test.

namespace {

const char *const insideVariable = "FERROWICK_TEST_INSIDE_PID_NAMESPACE";

bool inside() { return qEnvironmentVariableIsSet(insideVariable); }

QStringList unshareArguments() { return {"--user", "--map-root-user", "--pid", "--fork", "--mount-proc"}; }

// Runs `program arguments` in a new user and pid namespace; the exit code and
// everything it printed.
std::pair<int, QString> runInNamespace(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"), unshareArguments() + QStringList{program} + arguments);
    if (!p.waitForStarted(10000))
        return {-1, QStringLiteral("unshare did not start")};
    p.waitForFinished(120000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
        return {-1, QString::fromLocal8Bit(p.readAll()) + "\n(timed out)"};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// Runs this one test again inside a pid namespace, and takes its verdict.
void runInsideNamespace(const char *testName)
{
    const QString filter = QStringLiteral("--gtest_filter=ProcessControlPidReuse.") + QString::fromLatin1(testName);
    const auto [code, output] = runInNamespace(QCoreApplication::applicationFilePath(), {filter});
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

std::optional<QString> unshareRefusal()
{
    const auto [code, output] = runInNamespace(QStringLiteral("/bin/true"), {});
    if (code == 0)
        return std::nullopt;
    return output.trimmed();
}

// The next process this namespace starts gets `pid`, unless something else
// starts first.
bool nextPidWillBe(qint32 pid)
{
    QFile f(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(QByteArray::number(pid - 1)) > 0;
}

struct Seen {
    qint32 pid = 0;
    Core::Date startTime;
};

Seen seen(qint32 pid)
{
    return {pid, Platform::ProcTable::readProcess(pid).value_or(Platform::ProcTable::Process{}).startTime};
}

// Clock ticks since boot, the unit of a process's start time.
quint64 ticksNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    const auto perSecond = quint64(::sysconf(_SC_CLK_TCK));
    return quint64(t.tv_sec) * perSecond + quint64(t.tv_nsec) * perSecond / 1'000'000'000u;
}

// A stopped shell of the test's own that takes `pid` from the process that
// had it: it keeps a SIGTERM pending where the test reads it, and dies of a
// SIGKILL. It starts in a later clock tick than that process, as any real
// successor does (the whole pid range goes by first), since start ticks
// cannot tell apart two processes started within one tick.
std::unique_ptr<StoppedShell> takeOver(qint32 pid, quint64 previousStartTicks)
{
    if (!QTest::qWaitFor([&] { return ticksNow() > previousStartTicks; }, 10000))
        return nullptr;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!nextPidWillBe(pid))
            return nullptr;
        auto shell = std::make_unique<StoppedShell>();
        if (shell->ready && shell->pid() == pid)
            return shell;
    }
    return nullptr;
}

bool alive(const StoppedShell &shell)
{
    const auto p = Platform::ProcTable::readProcess(shell.pid());
    return p && p->state != 'Z' && shell.shell.self && p->startTicks == shell.shell.self->startTicks;
}

} // namespace

// The user quits a group whose helper has ended since the snapshot, and the
// helper's pid now belongs to a process of the test that is not part of the
// group: neither the SIGTERM nor the SIGKILL after the grace reaches
// it. A second helper that dies of the SIGTERM hands its pid over during the
// grace: the SIGKILL does not follow the pid either.
TEST(ProcessControlPidReuse, QuitNeverSignalsAProcessThatTookAHelpersPid)
{
    if (!inside()) {
        if (const auto refusal = unshareRefusal())
            GTEST_SKIP() << "no user and pid namespace here (unshare: " << refusal->toStdString()
                         << "), so pid reuse cannot be forced";
        runInsideNamespace("QuitNeverSignalsAProcessThatTookAHelpersPid");
        return;
    }
    TempHome home;
    Workspace workspace(Platform::DesktopApps::Index{});

    // The leader holds a SIGTERM pending and dies only of the SIGKILL after
    // the grace: its death says the grace has run its course.
    StoppedShell leader;
    ASSERT_TRUE(leader.ready);
    ChildProcesses::Shell endsAtOnce(QStringLiteral("exec sleep 300"), home.path());
    ChildProcesses::Shell endsOnTerm(QStringLiteral("exec sleep 300"), home.path());
    ASSERT_TRUE(endsAtOnce.self && endsOnTerm.self);

    // The snapshot that showed the group to the user.
    QList<Seen> members{seen(leader.pid()), seen(endsAtOnce.pid()), seen(endsOnTerm.pid())};
    std::sort(members.begin(), members.end(), [](const Seen &a, const Seen &b) { return a.pid < b.pid; });
    Core::AppGroup group;
    group.key = QStringLiteral("/bin/sh");
    group.name = QStringLiteral("sh");
    group.leaderPID = leader.pid();
    group.startTime = seen(leader.pid()).startTime;
    for (const Seen &s : members) {
        group.pids << s.pid;
        group.startTimes << s.startTime;
    }

    const qint32 taken = endsAtOnce.pid();
    endsAtOnce.process.kill();
    ASSERT_TRUE(endsAtOnce.process.waitForFinished(10000));
    const auto intruder = takeOver(taken, endsAtOnce.self->startTicks);
    ASSERT_TRUE(intruder) << "pid " << taken << " could not be handed to a process of the test";

    ProcessControl::quit(workspace, group, false);
    EXPECT_TRUE(leader.termPending());
    EXPECT_FALSE(intruder->termPending());

    const qint32 handedOver = endsOnTerm.pid();
    ASSERT_TRUE(endsOnTerm.process.waitForFinished(10000));
    const auto duringGrace = takeOver(handedOver, endsOnTerm.self->startTicks);
    ASSERT_TRUE(duringGrace) << "pid " << handedOver << " could not be handed to a process of the test";

    // The SIGKILL pass runs whole on this thread, so once the leader is gone
    // it has passed over both newcomers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive(leader); }, 20000));
    EXPECT_TRUE(alive(*intruder));
    EXPECT_TRUE(alive(*duringGrace));
    EXPECT_FALSE(duringGrace->termPending());
}
