#include "Platform/base/DescriptorLimit.h"
#include "Platform/proc/ProcTable.h"

#include "Platform/support/SleepingChild.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace ProcTable = Platform::ProcTable;

namespace {

// The row of `pid` in a pass's table, if it is there.
// Waits until `pid` sleeps (state S in its stat): a process that was just
// started on a loaded machine may still be on its way to the call it blocks in.
bool sleeps(qint32 pid)
{
    for (int i = 0; i < 2000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::optional<ProcTable::Process> find(const QList<ProcTable::Process> &table, qint32 pid)
{
    const auto it = std::find_if(table.cbegin(), table.cend(), [&](const auto &p) { return p.pid == pid; });
    return it == table.cend() ? std::nullopt : std::optional(*it);
}

// A proc tree the test rewrites between passes.
class Tree {
public:
    struct Entry {
        qint32 pid = 10;
        QByteArray comm = "server";
        quint64 startTicks = 100; // one second after boot: long since started
        quint32 uid = 1000;
        QByteArray exe = "/opt/server/bin/server";
        QByteArray cgroup = "/user.slice/server.scope";
        QByteArray cwd = "/home/u/project";
        quint64 rssAnonKb = 1000;
        quint64 swapKb = 8;
        quint64 residentPages = 300;
        quint64 sharedPages = 100;
        quint64 cpuTicks = 10; // user time; unchanged, the process has not run
        qint32 tgid = 0;       // the process a thread belongs to; 0 writes no line
    };

    Tree() { write("stat", "cpu  1 0 1 1 0 0 0 0 0 0\nbtime 1700000000\n"); }

    QString root() const { return dir_.path(); }

    void swapInUse(bool inUse)
    {
        write("meminfo", inUse ? "MemTotal: 1000 kB\nSwapTotal: 2048 kB\nSwapFree: 1024 kB\n"
                               : "MemTotal: 1000 kB\nSwapTotal: 2048 kB\nSwapFree: 2048 kB\n");
    }

    void put(const Entry &e)
    {
        const QString pid = QString::number(e.pid);
        QDir(root()).mkpath(pid);
        write(pid + "/stat", QByteArray::number(e.pid) + " (" + e.comm + ") S 1 1 1 0 -1 4194304 0 0 0 0 " +
                                 QByteArray::number(e.cpuTicks) + " 5 0 0 20 0 1 0 " +
                                 QByteArray::number(e.startTicks) + " 100 300 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0\n");
        write(pid + "/status", "Name:\t" + e.comm + (e.tgid ? "\nTgid:\t" + QByteArray::number(e.tgid) : "") +
                                   "\nUid:\t" + QByteArray::number(e.uid) + "\t" + QByteArray::number(e.uid) +
                                   "\t0\t0\nRssAnon:\t" + QByteArray::number(e.rssAnonKb) + " kB\nVmSwap:\t" +
                                   QByteArray::number(e.swapKb) + " kB\n");
        write(pid + "/statm",
              "900 " + QByteArray::number(e.residentPages) + " " + QByteArray::number(e.sharedPages) + " 10 0 200 0\n");
        write(pid + "/cgroup", "0::" + e.cgroup + "\n");
        QFile::remove(root() + "/" + pid + "/exe");
        QFile::link(QString::fromUtf8(e.exe), root() + "/" + pid + "/exe");
        QFile::remove(root() + "/" + pid + "/cwd");
        QFile::link(QString::fromUtf8(e.cwd), root() + "/" + pid + "/cwd");
    }

    void putFile(const QString &name, const QByteArray &data) { write(name, data); }
    void remove(const QString &name)
    {
        const QString path = root() + "/" + name;
        if (!QFile::remove(path))
            QDir(path).removeRecursively();
    }

private:
    void write(const QString &name, const QByteArray &data)
    {
        QFile f(root() + "/" + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }
    QTemporaryDir dir_;
};

ProcTable::Options options(const Tree &tree)
{
    ProcTable::Options o;
    o.procRoot = tree.root();
    o.clockTicks = 100;
    return o;
}

const quint64 page = quint64(::sysconf(_SC_PAGESIZE));

} // namespace

TEST(ProcTableScanner, ReadsWhatAProcessCannotChangeOncePerIncarnation)
{
    Tree tree;
    tree.swapInUse(false);
    Tree::Entry e;
    tree.put(e);
    ProcTable::Scanner scanner(options(tree));
    auto first = scanner.read();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].exePath, "/opt/server/bin/server");
    EXPECT_EQ(first[0].footprint, (1000 + 8) * 1024u); // the first sight reads status

    // The same incarnation, which has run since: its executable, uid and
    // cgroup are not read again; its footprint comes from statm.
    Tree::Entry later = e;
    later.exe = "/elsewhere";
    later.uid = 0;
    later.cgroup = "/elsewhere.scope";
    later.residentPages = 500;
    later.cpuTicks = 20;
    tree.put(later);
    auto second = scanner.read();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].exePath, "/opt/server/bin/server");
    EXPECT_EQ(second[0].uid, 1000u);
    EXPECT_EQ(second[0].cgroup, "/user.slice/server.scope");
    EXPECT_EQ(second[0].footprint, (500 - 100) * page); // nothing is swapped out

    // An exec (a new name) or a new incarnation (new start ticks) is read whole.
    Tree::Entry exec = later;
    exec.comm = "worker";
    tree.put(exec);
    EXPECT_EQ(scanner.read().value(0).exePath, "/elsewhere");
    Tree::Entry reborn = later;
    reborn.startTicks = 200;
    reborn.exe = "/reborn";
    tree.put(reborn);
    EXPECT_EQ(scanner.read().value(0).exePath, "/reborn");
}

TEST(ProcTableScanner, AnIdleProcessIsReadAgainWithinFivePasses)
{
    // Changed while the process did not run (no CPU time, no page fault):
    // its memory, or its swapped bytes while swap is in use, stand for a few
    // passes and are read again within five.
    struct Row {
        const char *name;
        bool swapInUse;
        Tree::Entry changed;
        quint64 first;
        quint64 last;
    };
    Tree::Entry moreResident, moreSwapped;
    moreResident.residentPages = 700;
    moreSwapped.swapKb = 64;
    TestTable::forEach<Row>(
        {
            {"resident memory, nothing swapped out", false, moreResident, 1000 * 1024u, (700 - 100) * page},
            {"swapped bytes", true, moreSwapped, (1000 + 8) * 1024u, (1000 + 64) * 1024u},
        },
        [](const Row &row) {
            Tree tree;
            tree.swapInUse(row.swapInUse);
            tree.put(Tree::Entry{});
            ProcTable::Scanner scanner(options(tree));
            scanner.read();
            tree.put(row.changed);
            QList<quint64> footprints;
            for (int pass = 0; pass < 5; ++pass)
                footprints << scanner.read().value(0).footprint.value_or(0);
            EXPECT_EQ(footprints.first(), row.first);
            EXPECT_EQ(footprints.last(), row.last);
        });
}

TEST(ProcTableScanner, TheWorkingFolderIsReadAgainOnceTheProcessHasRun)
{
    // Only the process itself can change its working folder: one that has
    // not run keeps the folder it had (read again within five passes all
    // the same), one that has run shows the new folder at once.
    struct Row {
        const char *name;
        quint64 cpuTicks;
        int passesWithOldFolder;
    };
    TestTable::forEach<Row>({{"has run", 20, 0}, {"has not run", 10, 4}}, [](const Row &row) {
        Tree tree;
        tree.swapInUse(false);
        Tree::Entry e;
        tree.put(e);
        ProcTable::Options o = options(tree);
        o.detailsUid = e.uid;
        ProcTable::Scanner scanner(o);
        EXPECT_EQ(scanner.read().value(0).cwd, std::optional<QString>("/home/u/project"));
        e.cwd = "/home/u/other";
        e.cpuTicks = row.cpuTicks;
        tree.put(e);
        int old = 0;
        for (int pass = 0; pass < 5; ++pass)
            old += scanner.read().value(0).cwd == std::optional<QString>("/home/u/project") ? 1 : 0;
        EXPECT_EQ(old, row.passesWithOldFolder);
    });
}

TEST(ProcTableScanner, AYoungProcessIsReadWholeOnEveryPass)
{
    timespec boot{};
    ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    Tree tree;
    tree.swapInUse(false);
    Tree::Entry e;
    e.startTicks = quint64(boot.tv_sec) * 100; // started just now
    tree.put(e);
    ProcTable::Scanner scanner(options(tree));
    scanner.read();
    // Moved into its application's scope right after it started.
    e.cgroup = "/user.slice/app-editor-1.scope";
    tree.put(e);
    EXPECT_EQ(scanner.read().value(0).cgroup, "/user.slice/app-editor-1.scope");
}

// A young process is read whole on every pass, and an old one through its
// stat alone: either way its stat is read once a pass, not once to tell
// which and again for the whole read.
TEST(ProcTableScanner, EachStatIsReadOncePerPass)
{
    timespec boot{};
    ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    Tree tree;
    tree.swapInUse(false);
    Tree::Entry old, young;
    young.pid = 11;
    young.startTicks = quint64(boot.tv_sec) * 100; // started just now
    tree.put(old);
    tree.put(young);
    ProcTable::Options o = options(tree);
    QHash<qint32, int> reads;
    o.statRead = [&](qint32 pid) { ++reads[pid]; };
    ProcTable::Scanner scanner(o);
    for (int pass = 0; pass < 3; ++pass) {
        reads.clear();
        ASSERT_EQ(scanner.read().size(), 2);
        EXPECT_EQ(reads, (QHash<qint32, int>{{10, 1}, {11, 1}})) << "pass " << pass;
    }
}

// The caller holds an incarnation's arguments from its first reading: it is
// asked again only for a process read whole (an exec, a new incarnation).
TEST(ProcTableScanner, TheArgumentsAreOfferedOncePerIncarnation)
{
    Tree tree;
    tree.swapInUse(false);
    Tree::Entry e;
    tree.put(e);
    ProcTable::Options o = options(tree);
    o.detailsUid = e.uid;
    QList<std::pair<qint32, quint64>> asked;
    o.wantsArguments = [&](qint32 pid, quint64 ticks) {
        asked.append({pid, ticks});
        return true;
    };
    ProcTable::Scanner scanner(o);
    for (int pass = 0; pass < 3; ++pass)
        scanner.read();
    EXPECT_EQ(asked, (QList<std::pair<qint32, quint64>>{{10, 100}}));
    e.comm = "worker"; // an exec
    tree.put(e);
    scanner.read();
    e.startTicks = 200; // the pid taken by another process
    tree.put(e);
    scanner.read();
    scanner.read();
    EXPECT_EQ(asked, (QList<std::pair<qint32, quint64>>{{10, 100}, {10, 100}, {10, 200}}));
}

// Rows an earlier pass left in the list are filled again in place: the
// list holds exactly what a list of its own would, whatever came and went
// between the passes and whatever a row held before.
TEST(ProcTableScanner, RowsFilledInPlaceHoldWhatFreshRowsHold)
{
    Tree tree;
    tree.swapInUse(false);
    Tree::Entry idle, running, execs, reused, ends;
    running.pid = 20;
    execs.pid = 30;
    reused.pid = 40;
    ends.pid = 50;
    for (const Tree::Entry &e : {idle, running, execs, reused, ends}) {
        tree.put(e);
        tree.putFile(QString::number(e.pid) + "/cmdline", QByteArrayLiteral("server\0--port\0"
                                                                            "8080\0"));
        tree.putFile(QString::number(e.pid) + "/environ", QByteArrayLiteral("TERM_PROGRAM=editor\0"));
    }
    ProcTable::Options o = options(tree);
    o.detailsUid = idle.uid;
    o.environmentKeys = {"TERM_PROGRAM"};
    // Arguments once per incarnation, as the process probe asks for them.
    const auto onceEach = [](QSet<std::pair<qint32, quint64>> &offered) {
        return [&offered](qint32 pid, quint64 ticks) {
            const bool first = !offered.contains({pid, ticks});
            offered.insert({pid, ticks});
            return first;
        };
    };
    QSet<std::pair<qint32, quint64>> offeredInPlace, offeredFresh;
    ProcTable::Options inPlaceOptions = o, freshOptions = o;
    inPlaceOptions.wantsArguments = onceEach(offeredInPlace);
    freshOptions.wantsArguments = onceEach(offeredFresh);
    ProcTable::Scanner inPlace(inPlaceOptions), fresh(freshOptions);
    QList<ProcTable::Process> rows;
    const auto pass = [&](const char *what) {
        inPlace.read(rows);
        const QList<ProcTable::Process> expected = fresh.read();
        ASSERT_EQ(rows.size(), expected.size()) << what;
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], expected[i]) << what << ", row of " << expected[i].pid;
    };
    pass("first sight");
    pass("nothing changed");

    Tree::Entry before;
    before.pid = 5; // a new process ahead of every row
    tree.put(before);
    running.cpuTicks = 20;
    running.cwd = "/home/u/elsewhere";
    tree.put(running);
    execs.comm = "worker";
    tree.put(execs);
    // The pid taken by a process of another user, without a readable
    // executable, working folder or anonymous memory.
    reused.startTicks = 900;
    reused.uid = 0;
    tree.put(reused);
    tree.remove(QString::number(reused.pid) + "/exe");
    tree.remove(QString::number(reused.pid) + "/cwd");
    tree.remove(QString::number(reused.pid) + "/cgroup");
    tree.putFile(QString::number(reused.pid) + "/status", "Name:\tserver\nUid:\t0\t0\t0\t0\n");
    tree.remove(QString::number(ends.pid));
    pass("came, ran, exec'd, reused and ended");
    pass("settled");

    tree.remove(QString::number(before.pid));
    Tree::Entry after;
    after.pid = 60;
    tree.put(after);
    pass("the first row ended, a last one came");
}

// A thread's folder answers to its id, though no listing shows it: asked
// for one, the table says there is no such process.
TEST(ProcTableScanner, AThreadIsNoProcess)
{
    Tree tree;
    Tree::Entry process;
    process.tgid = process.pid;
    Tree::Entry thread = process;
    thread.pid = process.pid + 1;
    tree.put(process);
    tree.put(thread);
    ProcTable::Scanner scanner(options(tree));
    EXPECT_TRUE(scanner.readOne(process.pid));
    EXPECT_FALSE(scanner.readOne(thread.pid));
    EXPECT_FALSE(ProcTable::readProcess(thread.pid, options(tree)));
}

namespace {

// Whether our descriptor `fd` is a pidfd of `pid`.
bool pidfdOf(qint32 pid, const QString &fd)
{
    if (!QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd).contains(QStringLiteral("pidfd")))
        return false;
    QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
    return info.open(QIODevice::ReadOnly) && info.readAll().split('\n').contains("Pid:\t" + QByteArray::number(pid));
}

QStringList openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// The pidfds of `pid` held now: the one QProcess holds of its child.
QStringList pidfdsOf(qint32 pid)
{
    QStringList fds = openDescriptors();
    fds.removeIf([&](const QString &fd) { return !pidfdOf(pid, fd); });
    return fds;
}

// What this process holds open of `pid`, sorted: "." for its proc folder,
// a file's name for a file in it, "pidfd" for a pidfd of it other than
// those of `others`.
std::string heldOf(qint32 pid, const QStringList &others = {})
{
    const QString prefix = QStringLiteral("/proc/%1").arg(pid);
    QStringList held;
    for (const QString &fd : openDescriptors()) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        if (target == prefix)
            held << QStringLiteral(".");
        else if (target.startsWith(prefix + u'/'))
            held << target.mid(prefix.size() + 1);
        else if (!others.contains(fd) && pidfdOf(pid, fd))
            held << QStringLiteral("pidfd");
    }
    held.sort();
    return held.join(u' ').toStdString();
}

} // namespace

// A process first found young is most likely a build's, gone by the next
// pass: only its stat is opened, with its folder kept for the rest. Found
// again, young or not, its statm is opened through that folder, which is let
// go, and a pidfd of it; once it ends, nothing of it stays open.
namespace {

// Room to hold the files of every process there is, within as many
// descriptors as this process may have (raised to its hard limit, as the
// application does). The default budget, half of the soft limit, runs out
// before a child with a high pid is reached on a machine of many processes
// or with a soft limit of 1 024; these tests are about what is held, not
// about the budget.
quint32 roomForEveryProcess()
{
    Platform::DescriptorLimit::raiseToHard();
    return quint32(4 * ProcTable::read().size() + 64);
}

} // namespace

TEST(ProcTableScannerLive, AYoungProcessHoldsItsOtherFilesOnlyOnceFoundAgain)
{
    for (const quint64 youngSeconds : {quint64(600), quint64(1)}) {
        SCOPED_TRACE(youngSeconds);
        SleepingChild child;
        ASSERT_TRUE(child.started);
        const QStringList before = pidfdsOf(child.pid());
        ProcTable::Options o;
        o.youngSeconds = youngSeconds;
        o.heldDescriptors = roomForEveryProcess();
        ProcTable::Scanner scanner(o);
        ASSERT_TRUE(find(scanner.read(), child.pid()));
        EXPECT_EQ(heldOf(child.pid(), before), ". stat");
        if (youngSeconds == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // grown up by the next pass
        ASSERT_TRUE(find(scanner.read(), child.pid()));
        EXPECT_EQ(heldOf(child.pid(), before), "pidfd stat statm");
        const qint32 pid = child.pid();
        child.process.kill();
        ASSERT_TRUE(child.process.waitForFinished(10000));
        EXPECT_FALSE(find(scanner.read(), pid));
        EXPECT_EQ(heldOf(pid), "");
    }
}

// A process read whole pass after pass (young, or after an exec) keeps the
// files it holds and counts them once: however many passes go by, the
// budget of held files still has room for a process found later.
TEST(ProcTableScannerLive, HeldFilesAreCountedOncePassAfterPass)
{
    ProcTable::Options o;
    o.youngSeconds = 1'000'000'000; // every process is read whole on every pass
    // Room for three files of every process there is, and then some.
    o.heldDescriptors = roomForEveryProcess();
    ProcTable::Scanner scanner(o);
    for (int pass = 0; pass < 5; ++pass)
        scanner.read();
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const QStringList before = pidfdsOf(child.pid());
    ASSERT_TRUE(find(scanner.read(), child.pid()));
    ASSERT_TRUE(find(scanner.read(), child.pid()));
    EXPECT_EQ(heldOf(child.pid(), before), "pidfd stat statm");
}

// Every process of the machine read whole on every pass (all of them count
// as young), its stat held open from the first: each stat is read once a
// pass, the held one, and the rest read through the process's folder.
TEST(ProcTableScannerLive, EachStatIsReadOncePerPass)
{
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const QStringList before = pidfdsOf(child.pid());
    ProcTable::Options o;
    o.youngSeconds = 1'000'000'000;
    o.heldDescriptors = roomForEveryProcess();
    o.detailsUid = quint32(::geteuid());
    QHash<qint32, int> reads;
    o.statRead = [&](qint32 pid) { ++reads[pid]; };
    ProcTable::Scanner scanner(o);
    for (int pass = 0; pass < 3; ++pass) {
        reads.clear();
        const auto table = scanner.read();
        ASSERT_TRUE(find(table, child.pid()));
        EXPECT_EQ(reads.value(child.pid()), 1) << "pass " << pass;
        const auto most = std::max_element(reads.cbegin(), reads.cend());
        ASSERT_NE(most, reads.cend());
        EXPECT_EQ(*most, 1) << "pass " << pass << ", pid " << most.key();
    }
    EXPECT_EQ(heldOf(child.pid(), before), "pidfd stat statm");
}

TEST(ProcTableScannerLive, FollowsAChildPassAfterPassUntilItEnds)
{
    SleepingChild child;
    ASSERT_TRUE(child.started);
    ProcTable::Scanner scanner;
    EXPECT_TRUE(find(scanner.read(), child.pid()));
    EXPECT_TRUE(find(scanner.read(), child.pid())); // through the stat kept open
    child.process.kill();
    ASSERT_TRUE(child.process.waitForFinished(10000));
    EXPECT_FALSE(find(scanner.read(), child.pid()));
}

// The folder is listed again only once the kernel has created a task: a
// process started after a few passes is on the very next one.
TEST(ProcTableScannerLive, AProcessStartedBetweenPassesIsOnTheNextPass)
{
    ProcTable::Scanner scanner;
    scanner.read();
    EXPECT_FALSE(scanner.read().isEmpty());
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const auto third = scanner.read();
    EXPECT_TRUE(find(third, child.pid()));
    EXPECT_TRUE(find(third, ::getpid()));
}

// The pids handed out since the last pass are tried one by one, and threads
// take their ids from the same count: a thread started between passes is
// not taken for a process, while a process started with it is listed.
TEST(ProcTableScannerLive, AThreadStartedBetweenPassesIsNoProcess)
{
    ProcTable::Scanner scanner;
    scanner.read();
    std::promise<qint32> tid;
    std::promise<void> done;
    std::thread thread([&] {
        tid.set_value(qint32(::gettid()));
        done.get_future().wait();
    });
    const qint32 threadId = tid.get_future().get();
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const auto table = scanner.read();
    done.set_value();
    thread.join();
    EXPECT_TRUE(find(table, child.pid()));
    EXPECT_TRUE(find(table, ::getpid()));
    EXPECT_FALSE(find(table, threadId));
}

TEST(ProcTableScannerLive, AnIdleProcessOfOneThreadIsFollowedWhenItRunsAndWhenItsParentEnds)
{
    // A shell (one thread) starts an idle sleep, then counts for each line it
    // reads and ends with its input, handing the sleep to another parent.
    QProcess shell;
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; while read line; do i=0; "
                                              "while [ $i -lt 200000 ]; do i=$((i+1)); done; echo counted; done")});
    ASSERT_TRUE(shell.waitForStarted(10000));
    ASSERT_TRUE(shell.waitForReadyRead(10000));
    const qint32 sleepPid = shell.readLine().trimmed().toInt();
    ASSERT_GT(sleepPid, 0);
    const qint32 shellPid = qint32(shell.processId());
    // Both must be idle before the scans begin: the shell blocked in `read`,
    // the sleep asleep.
    ASSERT_TRUE(sleeps(shellPid) && sleeps(sleepPid));

    ProcTable::Options o;
    o.youngSeconds = 0; // both are new; a young process is never carried over
    o.heldDescriptors = roomForEveryProcess();
    QHash<qint32, int> reads;
    o.statRead = [&](qint32 pid) { ++reads[pid]; };
    ProcTable::Scanner scanner(o);
    scanner.read();
    const auto before = find(scanner.read(), shellPid);
    reads.clear();
    const auto idle = scanner.read(); // both idle: carried over, their stats not read
    ASSERT_TRUE(before && find(idle, shellPid) && find(idle, sleepPid));
    EXPECT_EQ(find(idle, shellPid)->cpuTimeNs, before->cpuTimeNs);
    EXPECT_EQ(find(idle, sleepPid)->ppid, shellPid);
    EXPECT_EQ(reads.value(shellPid) + reads.value(sleepPid), 0);

    shell.write("go\n");
    ASSERT_TRUE(shell.waitForReadyRead(30000));
    reads.clear();
    const auto ran = find(scanner.read(), shellPid);
    ASSERT_TRUE(ran);
    EXPECT_GT(ran->cpuTimeNs, before->cpuTimeNs);
    EXPECT_EQ(reads.value(shellPid), 1);

    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(10000));
    reads.clear();
    const auto orphan = find(scanner.read(), sleepPid);
    ASSERT_TRUE(orphan);
    EXPECT_NE(orphan->ppid, shellPid);
    EXPECT_EQ(reads.value(sleepPid), 1); // carried over, then read again for its new parent
    // The sleep is ours: it is ended while the pid is still the one we started.
    if (const auto now = ProcTable::readProcess(sleepPid); now && now->startTicks == orphan->startTicks)
        ::kill(sleepPid, SIGKILL);
}

namespace {

// A child of two threads, both idle: the first waits for signals, the
// second for commands on a pipe. 'c' moves the process to another folder,
// 'w' works for 30 ms of CPU time; each is answered on a second pipe once
// done. Killed when the test ends.
class ThreadedChild {
public:
    ThreadedChild(const QString &from, const QString &to) : from_(QFile::encodeName(from)), to_(QFile::encodeName(to))
    {
        int commands[2], answers[2];
        if (::pipe(commands) != 0)
            return;
        if (::pipe(answers) != 0) {
            ::close(commands[0]);
            ::close(commands[1]);
            return;
        }
        in_ = commands[0];
        out_ = answers[1];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            pthread_t worker;
            if (::chdir(from_.constData()) != 0 || ::pthread_create(&worker, nullptr, &ThreadedChild::work, this) != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(in_);
        ::close(out_);
        commands_ = commands[1];
        answers_ = answers[0];
    }
    ~ThreadedChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(commands_);
        ::close(answers_);
    }
    ThreadedChild(const ThreadedChild &) = delete;
    ThreadedChild &operator=(const ThreadedChild &) = delete;

    qint32 pid() const { return pid_; }
    // Sends `command` and waits for its answer, then for both threads to
    // sleep again.
    bool tell(char command) const
    {
        char answer = 0;
        return ::write(commands_, &command, 1) == 1 && ::read(answers_, &answer, 1) == 1 && answer == command &&
               asleep();
    }
    // Both threads blocked: the process is idle.
    bool asleep() const
    {
        const auto sleeping = [&](const QString &tid) {
            QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid_).arg(tid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'S';
        };
        for (int i = 0; i < 2000; ++i) {
            const QStringList tasks =
                QDir(QStringLiteral("/proc/%1/task").arg(pid_)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (tasks.size() == 2 && std::all_of(tasks.cbegin(), tasks.cend(), sleeping))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    // The second thread, in the child.
    static void *work(void *self)
    {
        const auto *child = static_cast<const ThreadedChild *>(self);
        char command = 0;
        while (::read(child->in_, &command, 1) == 1) {
            if (command == 'c' && ::chdir(child->to_.constData()) != 0)
                ::_exit(1);
            if (command == 'w') {
                const auto cpu = [] {
                    timespec t{};
                    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
                };
                for (const qint64 end = cpu() + 30'000'000; cpu() < end;) {
                }
            }
            if (::write(child->out_, &command, 1) != 1)
                ::_exit(1);
        }
        ::_exit(0);
    }

    QByteArray from_, to_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;           // the child's ends
    int commands_ = -1, answers_ = -1; // ours
};

} // namespace

// An idle process of several threads is carried over like one of a single
// thread; once any of its threads runs, even too briefly to count a tick and
// without a page fault, the next pass shows what it did: its working folder
// and its CPU time.
TEST(ProcTableScannerLive, AProcessOfSeveralThreadsIsFollowedWhenAnyThreadRuns)
{
    QTemporaryDir from, to;
    ASSERT_TRUE(from.isValid() && to.isValid());
    ThreadedChild child(from.path(), to.path());
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.asleep());
    ProcTable::Options o;
    o.youngSeconds = 0; // new; a young process is never carried over
    o.heldDescriptors = roomForEveryProcess();
    o.detailsUid = quint32(::geteuid());
    QHash<qint32, int> reads;
    o.statRead = [&](qint32 pid) { ++reads[pid]; };
    ProcTable::Scanner scanner(o);
    scanner.read();
    scanner.read();
    reads.clear();
    const auto idle = find(scanner.read(), child.pid());
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->cwd.value_or(QString()).toStdString(), QDir(from.path()).canonicalPath().toStdString());
    EXPECT_EQ(reads.value(child.pid()), 0); // carried over

    ASSERT_TRUE(child.tell('c'));
    const auto moved = find(scanner.read(), child.pid());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->cwd.value_or(QString()).toStdString(), QDir(to.path()).canonicalPath().toStdString());

    ASSERT_TRUE(child.tell('w'));
    reads.clear();
    const auto worked = find(scanner.read(), child.pid());
    ASSERT_TRUE(worked);
    EXPECT_GT(worked->cpuTimeNs, idle->cpuTimeNs);
    EXPECT_EQ(reads.value(child.pid()), 1);
}

// An idle process keeps the working folder read before, but one that moves
// has run: it shows its new folder on the next pass.
TEST(ProcTableScannerLive, AnIdleProcessThatChangesFolderShowsItOnTheNextPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("read line; cd /; echo moved; read line")});
    ASSERT_TRUE(shell.waitForStarted(10000));
    const qint32 pid = qint32(shell.processId());
    ProcTable::Options o;
    o.youngSeconds = 0;
    o.detailsUid = quint32(::geteuid());
    ProcTable::Scanner scanner(o);
    const auto cwd = [&] {
        const auto row = find(scanner.read(), pid);
        return row ? row->cwd : std::nullopt;
    };
    QList<std::optional<QString>> idle;
    for (int pass = 0; pass < 40; ++pass) // past the passes that read an idle process whole
        idle << cwd();
    EXPECT_EQ(idle, QList<std::optional<QString>>(40, QDir(dir.path()).canonicalPath()));

    shell.write("go\n");
    ASSERT_TRUE(shell.waitForReadyRead(30000));
    EXPECT_EQ(cwd(), std::optional<QString>("/"));
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(10000));
}

// Memory is read again through the statm kept open: a process that grows
// between passes shows its new footprint on the next.
TEST(ProcTableScannerLive, TheFootprintFollowsAProcessThatGrows)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("read line; x=$(head -c 40000000 /dev/zero | tr '\\0' a); "
                                                      "echo grown; read line")});
    ASSERT_TRUE(shell.waitForStarted(10000));
    const qint32 pid = qint32(shell.processId());
    ProcTable::Options o;
    o.youngSeconds = 0;
    ProcTable::Scanner scanner(o);
    const auto footprint = [&] {
        const auto row = find(scanner.read(), pid);
        return row ? row->footprint : std::nullopt;
    };
    footprint();
    const auto before = footprint();
    ASSERT_TRUE(before);

    shell.write("grow\n");
    ASSERT_TRUE(shell.waitForReadyRead(30000));
    const auto after = footprint();
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before + (20u << 20));
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(10000));
}
