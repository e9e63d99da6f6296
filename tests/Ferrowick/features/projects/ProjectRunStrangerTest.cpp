#include "Ferrowick/features/projects/ProjectRunner.h"
#include "Platform/proc/RunContainment.h"

#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char **environ;

// A process is a project run's by the run's own evidence, never by a process
// group number the kernel may have handed to a stranger. The cases run as the
// first process of a user, pid and mount namespace of their own, where the
// next pid can be chosen (ns_last_pid): a stranger is made to take the number
// of a run's first process, and Stop must leave it alone.

namespace {

constexpr int skipped = 77;
const char *const insideVariable = "FERROWICK_TEST_PID_NAMESPACE";

bool writeFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Runs this test program again, filtered to `test`, as pid 1 of fresh user,
// pid and mount namespaces with a procfs of their own on /proc; its exit
// status, or `skipped` where the system refuses any of it. Between the forks
// and the exec only system calls are made: everything is prepared before.
int runInPidNamespace(const char *test)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return skipped;
    self[length] = '\0';
    QByteArray filter = QByteArray("--gtest_filter=") + test;
    std::vector<char *> argv{self, filter.data(), nullptr};
    std::vector<QByteArray> variables;
    for (char **e = environ; e && *e; ++e)
        variables.emplace_back(*e);
    variables.push_back(QByteArray(insideVariable) + "=1");
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const QByteArray uidMap = "0 " + QByteArray::number(::getuid()) + " 1";
    const QByteArray gidMap = "0 " + QByteArray::number(::getgid()) + " 1";

    const pid_t outer = ::fork();
    if (outer < 0)
        return skipped;
    if (outer == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(skipped);
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", uidMap) || !writeFile("/proc/self/gid_map", gidMap))
            ::_exit(skipped);
        const pid_t first = ::fork();
        if (first == 0) {
            char last[32];
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(skipped);
            // The next pid can be chosen here: write back what is there.
            const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_RDWR | O_CLOEXEC);
            const ssize_t n = fd < 0 ? -1 : ::read(fd, last, sizeof last);
            if (n <= 0 || ::pwrite(fd, last, size_t(n), 0) != n)
                ::_exit(skipped);
            ::close(fd);
            ::execve(self, argv.data(), envp.data());
            ::_exit(skipped);
        }
        int status = 0;
        while (first > 0 && ::waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(first < 0 ? skipped : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    int status = 0;
    while (::waitpid(outer, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything one end of a pipe gives until its end (at most 20 s).
QByteArray readToEnd(int fd)
{
    QByteArray all;
    char buffer[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR) // the child reaper's SIGCHLD
            continue;
        if (ready <= 0)
            return all + "(no end)";
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            all.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return all;
    }
}

// `/bin/sh -c script` in a process group of its own, with `extra` over our
// environment and the pipes' write ends as descriptors 3 and 4.
pid_t spawnShell(const QByteArray &script, const QByteArray &extra = {}, int fd3 = -1, int fd4 = -1)
{
    // Above 4 first, so that placing one cannot overwrite the other.
    const int high3 = fd3 >= 0 ? ::fcntl(fd3, F_DUPFD_CLOEXEC, 10) : -1;
    const int high4 = fd4 >= 0 ? ::fcntl(fd4, F_DUPFD_CLOEXEC, 10) : -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (high3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, high3, 3);
    if (high4 >= 0)
        posix_spawn_file_actions_adddup2(&actions, high4, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<QByteArray> variables;
    for (char **e = environ; e && *e; ++e)
        variables.emplace_back(*e);
    if (!extra.isEmpty())
        variables.push_back(extra);
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    QByteArray sh("/bin/sh"), dashC("-c"), body(script);
    char *argv[] = {sh.data(), dashC.data(), body.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (const int fd : {high3, high4})
        if (fd >= 0)
            ::close(fd);
    return pid;
}

void reap(pid_t pid)
{
    int status = 0;
    // The child reaper may have been first.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A group of the user's that has nothing to do with the run, made to take
// `number` where it is free: its first process starts a subshell and a
// `sleep` in its group and exits, leaving the group without the process
// whose pid is its number, as a run's group is once its shell has ended. The
// subshell reports how the sleep ended.
struct Stranger {
    pid_t first = -1;
    pid_t sleeper = -1;
    int report = -1; // the sleep's status, as its subshell saw it

    explicit Stranger(pid_t number)
    {
        int status[2], pids[2];
        if (::pipe2(status, O_CLOEXEC) != 0 || ::pipe2(pids, O_CLOEXEC) != 0)
            return;
        writeFile("/proc/sys/kernel/ns_last_pid", QByteArray::number(number - 1));
        first = spawnShell("(sleep 300 3>&- 4>&- & echo $! >&4; exec 4>&-; wait $!; echo $? >&3) & exit 0", {},
                           status[1], pids[1]);
        ::close(status[1]);
        ::close(pids[1]);
        report = status[0];
        sleeper = readToEnd(pids[0]).trimmed().toInt();
        ::close(pids[0]);
        reap(first);
    }
    ~Stranger()
    {
        if (report >= 0)
            ::close(report);
    }

    // Ends the sleep with SIGUSR1 and says how it ended: "138" when nothing
    // but this signal reached it (a fatal signal decides the status when it
    // is sent, so one sent earlier would show instead).
    QByteArray endAndReport() const
    {
        const int fd = int(::syscall(SYS_pidfd_open, sleeper, 0));
        if (fd >= 0) {
            ::syscall(SYS_pidfd_send_signal, fd, SIGUSR1, nullptr, 0);
            ::close(fd);
        }
        return readToEnd(report).trimmed();
    }
};

struct ExitCollector {
    std::mutex mutex;
    std::optional<qint32> status;
    bool exited()
    {
        std::lock_guard lock(mutex);
        return status.has_value();
    }
};

// A process of the run that has left the run's group for a session of its
// own: `setsid` has become the `sleep` it runs.
bool leftTheGroup(const QList<qint32> &processes)
{
    for (qint32 pid : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains("(sleep)"))
            return true;
    }
    return false;
}

bool ended(qint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

using Kind = Platform::RunContainment::Kind;

// Through the runner: its shell ends, a process it started in a session of
// its own keeps the run going, and a stranger tries for the shell's number.
void strangerAfterTheShellEnded()
{
    TempHome home;
    ProjectRunner::Options options;
    options.containment.kinds = {Kind::processGroup};
    options.afterGrace = [](std::function<void()> work) { work(); };
    ProjectRunner runner(QStringLiteral("/bin/sh"), options);
    ExitCollector exit;
    const Core::Project project(QStringLiteral("p"), QStringLiteral("p"), Core::Project::Kind::custom, QDir::tempPath(),
                                QStringLiteral("setsid sleep 300 & exit 0"), std::nullopt, std::nullopt,
                                QStringLiteral("T"));
    ASSERT_EQ(runner
                  .start(
                      project, [](const QString &, const QStringList &) {},
                      [&](const QString &, qint32 s) {
                          std::lock_guard lock(exit.mutex);
                          exit.status = s;
                      })
                  .outcome,
              ProjectRunner::StartResult::Outcome::launched);
    const qint32 shell = *runner.pid(QStringLiteral("p"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ended(shell) && leftTheGroup(runner.processes(QStringLiteral("p"))); }, 10000));

    const Stranger stranger(shell);
    ASSERT_GT(stranger.sleeper, 0);
    runner.stop(QStringLiteral("p"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return exit.exited(); }, 10000)) << "the run's own process was not ended";
    EXPECT_EQ(stranger.endAndReport(), "138") << "Stop reached the stranger";
}

// A run whose first process was reaped by its owner (nothing holds the number
// any more): what was in its group is no longer told apart by the number.
void strangerAfterTheLeaderWasReaped()
{
    const QString marker = QStringLiteral("stranger-test");
    Platform::RunContainment run({{Kind::processGroup}}, marker);
    const pid_t leader =
        spawnShell("setsid sleep 300 & exit 0", (Platform::RunContainment::markerName() + u'=' + marker).toLocal8Bit());
    ASSERT_GT(leader, 0);
    run.place(leader);
    reap(leader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftTheGroup(run.processes()); }, 10000));

    const Stranger stranger(leader);
    ASSERT_EQ(stranger.first, leader) << "the number was free, the stranger should have got it";
    run.terminate();
    run.kill();
    EXPECT_EQ(stranger.endAndReport(), "138") << "Stop reached the stranger";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.holdsProcesses(); }, 10000)) << "the run's own process lives on";
}

} // namespace

TEST(ProjectRunStranger, StopLeavesAGroupThatTookTheRunsNumber)
{
    if (!qEnvironmentVariableIsSet(insideVariable)) {
        const int status = runInPidNamespace("ProjectRunStranger.StopLeavesAGroupThatTookTheRunsNumber");
        if (status == skipped)
            GTEST_SKIP() << "this system gives no user and pid namespace with a procfs of its own";
        EXPECT_EQ(status, 0) << "a case inside the namespace failed: see its output above";
        return;
    }
    // Inside: pid 1 of the namespace, so everything left ends with us.
    ASSERT_EQ(::getpid(), 1);
    {
        SCOPED_TRACE("the runner keeps its shell");
        strangerAfterTheShellEnded();
    }
    {
        SCOPED_TRACE("an owner that reaped the run's first process");
        strangerAfterTheLeaderWasReaped();
    }
}
