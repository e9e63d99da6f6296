#include "Ferrowick/engine/probes/ProcessProbe.h"

#include "ChildProcesses.h"
#include "Core/Text.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

namespace {

const quint64 hz = quint64(::sysconf(_SC_CLK_TCK));
constexpr quint32 me = 1000;

// A hand-written procfs tree the test changes between passes.
class FakeProc {
public:
    struct Proc {
        qint32 pid = 0;
        quint32 uid = me;
        QByteArray comm = "proc";
        quint64 cpuTicks = 0; // utime; stime is left 0
        quint64 startTicks = 100;
        QByteArray exe = {};
        QByteArray cwd = {};
        QByteArray cmdline = {};
        QByteArray environ = {};
        QByteArray cgroup = "0::/user.slice/user-1000.slice/session-1.scope\n";
    };

    FakeProc() { write(QStringLiteral("stat"), "cpu 0 0 0 0\nbtime 1700000000\n"); }

    QString root() const { return dir_.path(); }

    void put(const Proc &p)
    {
        const QString d = QString::number(p.pid);
        QDir(root()).mkpath(d);
        write(d + "/stat", QByteArray::number(p.pid) + " (" + p.comm + ") S 1 1 1 0 -1 4194304 0 0 0 0 " +
                               QByteArray::number(p.cpuTicks) + " 0 0 0 20 0 1 0 " + QByteArray::number(p.startTicks) +
                               " 1000 100 0\n");
        write(d + "/status", "Name:\t" + p.comm + "\nUid:\t" + QByteArray::number(p.uid) + "\t" +
                                 QByteArray::number(p.uid) + "\t0\t0\nRssAnon:\t 100 kB\nVmSwap:\t 4 kB\n");
        write(d + "/cmdline", p.cmdline);
        write(d + "/environ", p.environ);
        write(d + "/cgroup", p.cgroup);
        link(d + "/exe", p.exe);
        link(d + "/cwd", p.cwd);
    }

    void remove(qint32 pid) { QDir(root() + u'/' + QString::number(pid)).removeRecursively(); }

private:
    void write(const QString &name, const QByteArray &data)
    {
        QFile f(root() + u'/' + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }
    void link(const QString &name, const QByteArray &target)
    {
        const QString path = root() + u'/' + name;
        QFile::remove(path);
        if (!target.isEmpty())
            QFile::link(QString::fromUtf8(target), path);
    }

    QTemporaryDir dir_;
};

// A probe over a fake tree whose clock the test sets.
struct Fixture {
    FakeProc proc;
    Core::Date now{1'800'000'000.0};
    QStringList bundleLookups;
    ProcessProbe probe{Platform::SystemRoots{proc.root(), {}, [this] { return now; }, me},
                       [this](const QString &exe) -> std::optional<QString> {
                           bundleLookups << exe;
                           if (exe.startsWith(QLatin1String("/opt/editor/")))
                               return QStringLiteral("/opt/editor");
                           return std::nullopt;
                       }};

    ProcessProbe::Result pass() { return QCoro::waitFor(probe.sample()); }
};

const Core::ProcessSample *find(const ProcessProbe::Result &r, qint32 pid)
{
    for (const auto &s : r.processes)
        if (s.pid == pid)
            return &s;
    return nullptr;
}

} // namespace

TEST(ProcessProbe, RatesComeFromTheDifferenceBetweenTwoPasses)
{
    Fixture f;
    f.proc.put({.pid = 10, .cpuTicks = hz}); // one second so far
    f.proc.put({.pid = 11, .cpuTicks = 3 * hz});

    // First pass: counters but no previous reading, so no rates.
    auto r = f.pass();
    ASSERT_EQ(r.processes.size(), 2);
    EXPECT_EQ(find(r, 10)->cpuTimeNs, 1'000'000'000u);
    EXPECT_EQ(find(r, 10)->energyNJ, 0u);
    EXPECT_TRUE(r.cpuPercent.isEmpty());
    EXPECT_TRUE(r.energy.isEmpty());

    // +2 s of CPU over 1 s of wall time: two processors' worth.
    f.now = f.now.addingTimeInterval(1);
    f.proc.put({.pid = 10, .cpuTicks = 3 * hz});
    r = f.pass();
    EXPECT_DOUBLE_EQ(r.cpuPercent.value(10, -1), 200.0);
    EXPECT_DOUBLE_EQ(r.cpuPercent.value(11, -1), 0.0);
    EXPECT_TRUE(r.energy.isEmpty()); // no energy counter on Linux

    // Half a second of CPU over two seconds.
    f.now = f.now.addingTimeInterval(2);
    f.proc.put({.pid = 10, .cpuTicks = 3 * hz + hz / 2});
    r = f.pass();
    EXPECT_DOUBLE_EQ(r.cpuPercent.value(10, -1), 25.0);

    // Two readings at the same instant give no rate.
    r = f.pass();
    EXPECT_TRUE(r.cpuPercent.isEmpty());
}

TEST(ProcessProbe, RecycledOrReturningPidStartsOver)
{
    Fixture f;
    f.proc.put({.pid = 10, .cpuTicks = 5 * hz, .startTicks = 100});
    f.proc.put({.pid = 20, .cpuTicks = hz});
    f.pass();

    // pid 10 now names a new process with lower counters; pid 20 is gone.
    f.now = f.now.addingTimeInterval(1);
    f.proc.put({.pid = 10, .cpuTicks = hz / 10, .startTicks = 900});
    f.proc.remove(20);
    auto r = f.pass();
    EXPECT_FALSE(r.cpuPercent.contains(10));
    EXPECT_EQ(find(r, 20), nullptr);

    // From the next pass on the new process has its rate again; pid 20,
    // back with higher counters, was forgotten and starts without one.
    f.now = f.now.addingTimeInterval(1);
    f.proc.put({.pid = 10, .cpuTicks = hz / 10 + hz});
    f.proc.put({.pid = 20, .cpuTicks = 2 * hz});
    r = f.pass();
    EXPECT_DOUBLE_EQ(r.cpuPercent.value(10, -1), 100.0);
    EXPECT_FALSE(r.cpuPercent.contains(20));
}

TEST(ProcessProbe, ArgumentsAndEnvironmentAreReadOncePerIncarnation)
{
    Fixture f;
    FakeProc::Proc p{.pid = 10,
                     .exe = "/usr/bin/node",
                     .cwd = "/home/u/one",
                     .cmdline = QByteArray("node\0server.js\0", 15),
                     .environ = QByteArray("TERM_PROGRAM=kitty\0SECRET=x\0", 28)};
    f.proc.put(p);
    auto r = f.pass();
    const QStringList first{"node", "server.js"};
    const QHash<QString, QString> firstEnv{{"TERM_PROGRAM", "kitty"}};
    EXPECT_EQ(find(r, 10)->arguments, first);
    EXPECT_EQ(find(r, 10)->environment, firstEnv);

    // Same incarnation: the argument area is not read again (the raw row has
    // none), the cached values are kept; the working directory, changed by a
    // process that has run since, is read anew.
    p.cmdline = QByteArray("node\0other.js\0", 14);
    p.environ = QByteArray("TERM_PROGRAM=tmux\0", 18);
    p.cwd = "/home/u/two";
    p.cpuTicks += 1;
    f.proc.put(p);
    r = f.pass();
    EXPECT_EQ(find(r, 10)->arguments, first);
    EXPECT_EQ(find(r, 10)->environment, firstEnv);
    EXPECT_EQ(find(r, 10)->cwd, std::optional<QString>("/home/u/two"));
    EXPECT_TRUE(r.table.first().arguments.isEmpty());

    // A new incarnation (another start) is read.
    p.startTicks = 5000;
    f.proc.put(p);
    r = f.pass();
    EXPECT_EQ(find(r, 10)->arguments, QStringList({"node", "other.js"}));
    EXPECT_EQ(find(r, 10)->environment, (QHash<QString, QString>{{"TERM_PROGRAM", "tmux"}}));

    // A process that vanished is forgotten even if it comes back the same.
    f.proc.remove(10);
    f.pass();
    p.cmdline = QByteArray("node\0third.js\0", 14);
    f.proc.put(p);
    r = f.pass();
    EXPECT_EQ(find(r, 10)->arguments, QStringList({"node", "third.js"}));
}

TEST(ProcessProbe, NamesPathsAndOtherUsersProcesses)
{
    Fixture f;
    f.proc.put({.pid = 10, .comm = "code", .exe = "/opt/editor/bin/code", .cwd = "/w"});
    f.proc.put({.pid = 11, .comm = "kworkerish"}); // executable unreadable
    f.proc.put({.pid = 12,
                .uid = 0,
                .comm = "sshd",
                .exe = "/usr/sbin/sshd",
                .cwd = "/",
                .cmdline = QByteArray("sshd\0", 5),
                .environ = QByteArray("TERM_PROGRAM=x\0", 15)});
    const auto r = f.pass();

    const auto *editor = find(r, 10);
    EXPECT_EQ(editor->name, "code");
    EXPECT_EQ(editor->path, "/opt/editor/bin/code");
    EXPECT_EQ(editor->bundleRoot, std::optional<QString>("/opt/editor"));
    EXPECT_EQ(editor->footprint, std::optional<quint64>(104 * 1024));
    EXPECT_EQ(editor->startTime, Core::Date{1'700'000'000.0 + 100.0 / double(hz)});

    const auto *unreadable = find(r, 11);
    EXPECT_EQ(unreadable->name, "kworkerish");
    EXPECT_TRUE(unreadable->path.isEmpty());
    EXPECT_FALSE(unreadable->bundleRoot.has_value());

    // Another user's process: ids, name, path and counters, none of its details.
    const auto *other = find(r, 12);
    EXPECT_EQ(other->uid, 0u);
    EXPECT_EQ(other->ppid, 1);
    EXPECT_EQ(other->name, "sshd");
    EXPECT_FALSE(other->cwd.has_value());
    EXPECT_TRUE(other->arguments.isEmpty());
    EXPECT_TRUE(other->environment.isEmpty());

    // Only readable paths are looked up as application roots.
    EXPECT_EQ(f.bundleLookups, QStringList({"/opt/editor/bin/code", "/usr/sbin/sshd"}));
}

// The samples of an earlier pass are filled again in place: they hold
// exactly what a probe that never saw the earlier passes makes of the same
// processes, whatever each sample held before.
TEST(ProcessProbe, SamplesFilledInPlaceHoldWhatAFreshProbeMakes)
{
    Fixture f;
    const FakeProc::Proc mine{.pid = 10,
                              .exe = "/opt/editor/bin/code",
                              .cwd = "/home/u/one",
                              .cmdline = QByteArray("code\0.\0", 8),
                              .environ = QByteArray("TERM_PROGRAM=kitty\0", 19)};
    const FakeProc::Proc others{.pid = 20, .uid = 0, .comm = "sshd", .exe = "/usr/sbin/sshd", .cwd = "/"};
    FakeProc::Proc ends = mine;
    ends.pid = 30;
    for (const FakeProc::Proc &p : {mine, others, ends})
        f.proc.put(p);
    const auto pass = [&](const char *what) {
        // Nothing of the pass is held after it: the next one takes its lists.
        const QList<Core::ProcessSample> inPlace = f.pass().processes;
        ProcessProbe fresh{Platform::SystemRoots{f.proc.root(), {}, [&f] { return f.now; }, me},
                           [](const QString &exe) -> std::optional<QString> {
                               if (exe.startsWith(QLatin1String("/opt/editor/")))
                                   return QStringLiteral("/opt/editor");
                               return std::nullopt;
                           }};
        const QList<Core::ProcessSample> expected = QCoro::waitFor(fresh.sample()).processes;
        ASSERT_EQ(inPlace.size(), expected.size()) << what;
        for (qsizetype i = 0; i < inPlace.size(); ++i)
            EXPECT_EQ(inPlace[i], expected[i]) << what << ", sample of " << expected[i].pid;
    };
    pass("first sight");
    pass("nothing changed");

    // Both pids taken by processes of the other user; one ahead of them all
    // comes, the last ends.
    FakeProc::Proc swappedMine = others;
    swappedMine.pid = mine.pid;
    swappedMine.startTicks = 900;
    FakeProc::Proc swappedOthers = mine;
    swappedOthers.pid = others.pid;
    swappedOthers.startTicks = 900;
    swappedOthers.exe = "/usr/bin/node";
    for (const FakeProc::Proc &p : {swappedMine, swappedOthers, FakeProc::Proc{.pid = 5, .exe = "/usr/bin/sh"}})
        f.proc.put(p);
    f.proc.remove(ends.pid);
    for (const char *what : {"pids taken over", "settled", "settled again"})
        pass(what);
}

TEST(ProcessProbe, ServicePidsAreRefreshedEveryTenthPassOrWhileEmpty)
{
    Fixture f;
    const QByteArray service = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/db.service\n";
    f.proc.put({.pid = 10});
    f.pass();
    const auto launchd = [&](qint64 tick) { return QCoro::waitFor(f.probe.launchdPIDs(tick)); };
    EXPECT_TRUE(launchd(1).isEmpty());

    // Empty: looked at again on every pass.
    f.proc.put({.pid = 30, .cgroup = service});
    f.pass();
    EXPECT_EQ(launchd(2), QSet<qint32>({30}));

    // Not empty: kept until pass 11.
    f.proc.put({.pid = 31, .cgroup = service});
    f.pass();
    EXPECT_EQ(launchd(3), QSet<qint32>({30}));
    EXPECT_EQ(launchd(10), QSet<qint32>({30}));
    EXPECT_EQ(launchd(11), QSet<qint32>({30, 31}));
}

TEST(ProcessProbeLive, ReadsOurChildWithItsDetails)
{
    QTemporaryDir dir;
    // Spends a little CPU, says so, then waits on its input.
    const QString script = QStringLiteral("i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done; echo > ready; read line");
    ChildProcesses::Shell child(script, dir.path(), {"probe-child", "", "two words"},
                                {{"TERM_PROGRAM", "ferrowick-test"}, {"FERROWICK_TEST_SECRET", "not-to-be-read"}});
    ASSERT_TRUE(child.started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.path() + "/ready"); }, 20000));

    ProcessProbe probe;
    const auto r = QCoro::waitFor(probe.sample());
    const auto *s = find(r, child.pid());
    ASSERT_NE(s, nullptr);
    const QString exe = QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath();
    EXPECT_EQ(s->ppid, qint32(::getpid()));
    EXPECT_EQ(s->uid, quint32(::geteuid()));
    EXPECT_EQ(s->path, exe);
    EXPECT_EQ(s->name, Core::Text::lastPathComponent(exe));
    EXPECT_EQ(s->arguments, QStringList({"/bin/sh"}) + child.arguments);
    EXPECT_EQ(s->cwd, std::optional<QString>(QFileInfo(dir.path()).canonicalFilePath()));
    EXPECT_EQ(s->environment, (QHash<QString, QString>{{"TERM_PROGRAM", "ferrowick-test"}}));
    EXPECT_GT(s->footprint.value_or(0), 0u);
    EXPECT_GT(s->cpuTimeNs, 0u);
    EXPECT_NE(find(r, qint32(::getpid())), nullptr);
}
