#include "Platform/proc/ProcTable.h"

#include "Platform/base/DescriptorLimit.h"
#include "Platform/base/Numbers.h"
#include "Platform/base/UniqueFd.h"
#include "Platform/files/WholeFile.h"
#include "Platform/proc/ProcParse.h"
#include "Platform/proc/ProcTableRows.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform::ProcTable {

namespace {

// Caps for the variable-size files; a larger area is read up to the cap.
constexpr qsizetype smallFileCap = 1 << 20;
constexpr qsizetype argumentAreaCap = 4 << 20;
constexpr size_t linkCap = 4096;

bool readAt(int dirFd, const char *name, QByteArray &out, qsizetype cap = smallFileCap)
{
    return WholeFile::readAt(dirFd, name, out, cap);
}

// stat, statm and status: one record each, read in one call.
bool readRecordAt(int dirFd, const char *name, QByteArray &out)
{
    return WholeFile::readRecordAt(dirFd, name, out, smallFileCap);
}

std::optional<QByteArray> readLinkAt(int dirFd, const char *name)
{
    char buffer[linkCap];
    const ssize_t n = ::readlinkat(dirFd, name, buffer, sizeof buffer);
    if (n < 0)
        return std::nullopt;
    return QByteArray(buffer, qsizetype(n));
}

// The folder of process `pid` under the proc root, opened for the reads
// through it; invalid when the process is gone.
UniqueFd openFolder(int rootFd, qint32 pid)
{
    char name[16];
    const auto [end, ec] = std::to_chars(name, name + sizeof name - 1, pid);
    *end = '\0';
    return UniqueFd(::openat(rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

quint64 ticksToNanoseconds(quint64 ticks, qint64 clockTicks)
{
    const auto hz = quint64(clockTicks);
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

// "<pid>/<leaf>" relative to the proc root, or "<leaf>" relative to the
// process's own folder.
class Leaf {
public:
    Leaf(qint32 pid, bool inOwnFolder)
    {
        if (inOwnFolder)
            return;
        const auto [end, ec] = std::to_chars(prefix_, prefix_ + 12, pid);
        *end = '/';
        length_ = int(end - prefix_) + 1;
    }
    const char *operator()(const char *leaf)
    {
        const size_t n = std::min(std::strlen(leaf), sizeof path_ - size_t(length_) - 1);
        std::memcpy(path_, prefix_, size_t(length_));
        std::memcpy(path_ + length_, leaf, n);
        path_[length_ + int(n)] = '\0';
        return path_;
    }

private:
    char prefix_[16] = {};
    char path_[48] = {};
    int length_ = 0;
};

} // namespace

struct Scanner::State {
    // What does not change during a process's life, read once per
    // incarnation (pid and start ticks; an exec changes the name), and what
    // cannot change while the process does not run.
    struct Known {
        quint64 startTicks = 0;
        QByteArray comm;
        QString name;
        quint32 uid = 0;
        QString exePath;
        QString cgroup;
        quint64 swapBytes = 0;
        // CPU ticks and page faults at the last pass: unchanged, the process
        // has not run, so its memory is as it was.
        quint64 cpuTicks = 0;
        quint64 faults = 0;
        std::optional<quint64> anonymousBytes;
        quint64 settledPass = 0; // when the memory and working folder were last read
        // The working folder, for a detailed process: only the process
        // itself can change it, so it is read again only once it has run.
        std::optional<QString> cwd;
        bool cwdRead = false;
        // The process's stat, kept open: read again from its start on each
        // pass, which spares the open and the path lookup. Bound to the
        // process, it fails once the process is gone, even if its pid has
        // been taken over.
        UniqueFd stat;
        // A pidfd of the process and its CPU clock, the run time of all its
        // threads to the nanosecond: it moves whenever any of them runs, and
        // reading it costs less than a stat, a process of many threads most
        // (the stat sums them all). While it stands still, the last stat
        // stands too (see carriedStat()). The clock is looked up by the pid;
        // the pidfd, polled after the pass, tells that the pid was still
        // this process's when it was read.
        UniqueFd pidfd;
        clockid_t clock = 0;
        std::optional<quint64> runtime;
        std::optional<Stat> last;
        // Its statm, kept open like the stat, for the memory figures.
        UniqueFd statm;
        // The folder of a process first found young, kept in place of its
        // statm and pidfd until it is found again: most such processes
        // are a build's, gone by then, and opening files for them is most
        // of what they cost. Opened through it later, the files are still
        // the same process's.
        UniqueFd dir;
        quint64 seenPass = 0; // the last pass that found it

        int descriptors() const
        {
            return (stat.valid() ? 1 : 0) + (pidfd.valid() ? 1 : 0) + (statm.valid() ? 1 : 0) + (dir.valid() ? 1 : 0);
        }
    };

    Options options;
    QByteArray meminfoPath; // encoded once
    qint64 clockTicks = 100;
    qint64 bootTime = 0;
    quint64 pageSize = 4096;
    QList<QByteArray> keys;
    QByteArray buffer;
    std::unordered_map<qint32, Known> known;
    quint64 pass = 0;
    // How many stat files may be kept open: half the descriptors this
    // process may hold; the rest of the processes are opened on each pass.
    qsizetype heldLimit = 0;
    qsizetype held = 0;
    // Ticks since boot at the start of the pass, to tell young processes.
    quint64 nowTicks = 0;
    bool swapMatters = true;

    // A young process may still be moved into its application's cgroup or
    // drop its privileges: its slow fields are read again on every pass.
    quint64 youngSeconds = 10;
    // With swap in use, a process's swapped bytes are read again every this
    // many passes (staggered by pid); an idle process's memory at least as
    // often, whatever its counters say (a run too short to be counted, a
    // change made from outside).
    static constexpr quint64 swapRefreshPasses = 5;
    static constexpr quint64 idleRereadPasses = 5;
    // A process whose CPU clock proves it has not run at all can
    // only have its memory changed from outside by swapping, which the
    // swapped-bytes reading covers, and its parent by the parent's end, which
    // the orphan check covers: it is read whole only as a guard, once a
    // minute with the window open.
    static constexpr quint64 carriedRereadPasses = 30;

    // Pids whose stat was carried over this pass, for the parent check, and
    // their pidfds, polled once the pass has read every clock: a process
    // that has not exited by then still had its pid when its clock was read.
    std::vector<qint32> carried;
    std::vector<pollfd> carriedPins;
    bool mayCarry = true;
    // Pids and CPU clocks are of our own pid namespace: a proc file system
    // of another (or a fixture tree) carries nothing over.
    bool ownNamespace = false;

    // The kernel's count of created tasks (the last pid handed out), read
    // before each listing: while it stands still, no process can have
    // appeared, so the pids of the last listing, less those that ended, are
    // all there is and the folder is not listed again. Only for the proc
    // file system of our own pid namespace, whose count this is.
    UniqueFd loadavg;
    std::optional<QByteArray> listedAtCount;
    std::vector<qint32> listed;
    // When the count has moved by a little, the pids handed out since are
    // tried one by one instead of listing the folder again: a build starts
    // processes all the time, and most are gone by the next pass. The pids
    // go up until they wrap; a wrap, a larger step or a few passes since the
    // last listing list the folder again all the same.
    static constexpr qint64 triedPidsLimit = 256;
    static constexpr quint64 listingPasses = 15;
    quint64 listedPass = 0;
    std::optional<std::vector<qint32>> pidsSinceListing(const std::optional<QByteArray> &count);
    bool kernelThread = false; // what the last process() call met
    // The kernel's threads met so far: a hundred or more on a desktop, each
    // a stat to read on every pass for nothing. Pids are handed out in turn,
    // so one is taken again only once the count has wrapped: until then a
    // kernel thread's pid is that thread's or no one's, and it is not read
    // again. Forgotten when the count may have wrapped.
    std::unordered_set<qint32> kernelThreads;
    qint64 pidMax = 32768;
    void keepKernelThreads(const std::optional<QByteArray> &count, const std::vector<qint32> *listing);
    std::optional<QByteArray> createdCount();

    void beginPass();
    bool young(quint64 startTicks) const
    {
        return nowTicks < startTicks || nowTicks - startTicks < youngSeconds * quint64(clockTicks);
    }
    const Stat *carriedStat(Known &k, qint32 pid, std::optional<bool> &still);
    void forget(std::unordered_map<qint32, Known>::iterator it)
    {
        held -= it->second.descriptors();
        known.erase(it);
    }
    void keepPidfd(Known &k, qint32 pid);
    void dropPidfd(Known &k)
    {
        held -= k.pidfd.valid() ? 1 : 0;
        k.pidfd.reset();
        k.runtime.reset();
    }
    using KnownIt = std::unordered_map<qint32, Known>::iterator;
    const Stat *heldStat(KnownIt &it, qint32 pid, bool &carriedOver, std::optional<bool> &still);
    bool refreshKnown(Known &k, int rootFd, qint32 pid, const Stat &stat, bool carriedOver, bool &idle);
    std::optional<Stat> readWhole(int rootFd, qint32 pid, UniqueFd &dir, UniqueFd &statFd, std::optional<Stat> stat,
                                  Process &p, Status &status);
    std::optional<Stat> readStatByPath(int rootFd, qint32 pid);
    std::optional<Stat> rereadStat(int fd, qint32 pid);
    Known *rememberWhole(KnownIt it, qint32 pid, int dirFd, UniqueFd &statFd, const Stat &stat, const Status &status,
                         const Process &p);
    void holdRest(Known &k, int dirFd, qint32 pid);
    void keepDir(Known &k, UniqueFd &dir);
    void readDetails(Process &p, int at, bool ownFolder, const Known *idle, Known *remembered, bool wholeRead);
    // Reads one process into `p`, a row fresh from its constructor; false
    // (and `p` to be dropped) when it is gone, unreadable or a kernel thread.
    bool process(int rootFd, qint32 pid, bool remember, Process &p);
    void rereadOrphans(int rootFd, QList<Process> &processes);
};

// A process none of whose threads has run since the last pass has the same
// stat as then, save what others change: its parent, when the parent ends
// (checked after the pass, see Scanner::read), and its memory when it is
// swapped out (read again whenever the swapped bytes are due). Every few
// passes it is read whole all the same. `still` tells whether its CPU clock
// shows that it has run (nothing when it was not read), which decides
// whether what only the process itself changes (its working folder) stands.
const Stat *Scanner::State::carriedStat(Known &k, qint32 pid, std::optional<bool> &still)
{
    still.reset();
    if (!mayCarry || !k.pidfd.valid() || !k.last || young(k.startTicks))
        return nullptr;
    timespec clock{};
    // Straight to the kernel: a process's clock is never answered in user
    // space, and this is the one call made for most processes in a pass.
    if (::syscall(SYS_clock_gettime, k.clock, &clock) != 0) {
        dropPidfd(k);
        return nullptr;
    }
    const quint64 runtime = quint64(clock.tv_sec) * 1'000'000'000u + quint64(clock.tv_nsec);
    // The run time is always read before the stat it vouches for, and that
    // stat, read through the descriptor bound to the process, vouches for
    // the pidfd opened before it: equal, no thread has run since.
    still = runtime == k.runtime;
    k.runtime = runtime;
    if (!*still || pass - k.settledPass >= carriedRereadPasses ||
        (swapMatters && (pass + quint64(pid)) % swapRefreshPasses == 0))
        return nullptr;
    return &*k.last;
}

// Opened by the pid after the stat was read: it is taken for the process's
// own only once a later read of the held stat has shown the process still
// there, which the next pass does, its clock read first (see carriedStat()).
void Scanner::State::keepPidfd(Known &k, qint32 pid)
{
    if (k.pidfd.valid() || held >= heldLimit || !ownNamespace)
        return;
    UniqueFd pidfd(int(::syscall(SYS_pidfd_open, pid, 0)));
    clockid_t clock = 0;
    if (!pidfd.valid() || ::clock_getcpuclockid(pid, &clock) != 0)
        return;
    k.pidfd = std::move(pidfd);
    k.clock = clock;
    k.runtime.reset();
    ++held;
}

void Scanner::State::beginPass()
{
    ++pass;
    timespec boot{};
    // To the tick, so that a process is young for exactly `youngSeconds`.
    nowTicks =
        ::clock_gettime(CLOCK_BOOTTIME, &boot) == 0
            ? quint64(boot.tv_sec) * quint64(clockTicks) + quint64(boot.tv_nsec) * quint64(clockTicks) / 1'000'000'000u
            : 0;
    // Nothing swapped out means no process has swapped bytes: their status
    // files need not be read. Without a readable figure, read them.
    swapMatters = true;
    if (WholeFile::readRecordAt(AT_FDCWD, meminfoPath.constData(), buffer, smallFileCap))
        swapMatters = parseSwapInUse(buffer).value_or(true);
}

// The stat of a known process read through its kept descriptor, or carried
// over; nothing when it has to be read by its path. A known process that is
// gone is forgotten, and `it` then ends. `still` tells whether its scheduler
// statistics show it has not run since the last pass, when they were read.
const Stat *Scanner::State::heldStat(KnownIt &it, qint32 pid, bool &carriedOver, std::optional<bool> &still)
{
    if (it == known.end() || !it->second.stat.valid())
        return nullptr;
    if (const Stat *carried = carriedStat(it->second, pid, still)) {
        carriedOver = true;
        return carried;
    }
    std::optional<Stat> stat = rereadStat(it->second.stat.get(), pid);
    if (!stat) {
        // Gone: whatever holds the pid now is read afresh.
        forget(it);
        it = known.end();
        return nullptr;
    }
    it->second.last = std::move(stat);
    return &*it->second.last;
}

// Brings the memory figures of a known incarnation up to date: read again
// only once it has run, or when they are due. Tells whether it was idle;
// false when the process is gone.
bool Scanner::State::refreshKnown(Known &k, int rootFd, qint32 pid, const Stat &stat, bool carriedOver, bool &idle)
{
    Leaf viaRoot(pid, false);
    const quint64 cpuTicks = stat.utime + stat.stime;
    idle = k.cpuTicks == cpuTicks && k.faults == stat.faults &&
           pass - k.settledPass < (carriedOver ? carriedRereadPasses : idleRereadPasses);
    k.cpuTicks = cpuTicks;
    k.faults = stat.faults;
    const bool statusDue = swapMatters && (pass + quint64(pid)) % swapRefreshPasses == 0;
    if (idle && !statusDue && k.anonymousBytes)
        return true;
    std::optional<quint64> anonymous;
    const bool statm = !statusDue && (k.statm.valid() ? WholeFile::rereadRecord(k.statm.get(), buffer, smallFileCap)
                                                      : readRecordAt(rootFd, viaRoot("statm"), buffer));
    if (statm)
        anonymous = parseAnonymousPages(buffer);
    if (anonymous) {
        k.anonymousBytes = *anonymous * pageSize;
    } else {
        if (!readRecordAt(rootFd, viaRoot("status"), buffer))
            return false;
        const Status status = parseStatus(buffer);
        k.swapBytes = status.vmSwap.value_or(0);
        k.anonymousBytes = status.rssAnon;
    }
    k.settledPass = pass;
    return true;
}

// A process read whole through its own folder, left open in `dir` (unless
// it is open there already), with its stat left open in `statFd`: every
// read goes through the folder, so all of them see the same process, and
// once it is gone they fail instead of reading a successor that took over
// the pid. A `stat` already read of the folder's process this pass is taken
// as it is. Nothing when it is gone, unreadable or a kernel thread.
std::optional<Stat> Scanner::State::readWhole(int rootFd, qint32 pid, UniqueFd &dir, UniqueFd &statFd,
                                              std::optional<Stat> stat, Process &p, Status &status)
{
    if (!dir.valid()) {
        dir = openFolder(rootFd, pid);
        if (!dir.valid())
            return std::nullopt;
    }
    if (!stat) {
        statFd.reset(::openat(dir.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (statFd.valid())
            stat = rereadStat(statFd.get(), pid);
    }
    if (!stat)
        return std::nullopt;
    if (stat->flags & kernelThreadFlag) {
        kernelThread = true;
        return std::nullopt;
    }
    if (!readRecordAt(dir.get(), "status", buffer))
        return std::nullopt;
    status = parseStatus(buffer);
    // A thread's folder answers by its id too, though no listing shows it.
    if (!status.uid || (status.tgid && *status.tgid != pid))
        return std::nullopt;
    p.uid = *status.uid;
    p.name = QString::fromUtf8(stat->comm);
    p.footprint = status.rssAnon ? std::optional(*status.rssAnon + status.vmSwap.value_or(0)) : std::nullopt;
    const auto link = readLinkAt(dir.get(), "exe");
    p.exePath = link ? parseExeLink(*link) : QString();
    p.cgroup = readAt(dir.get(), "cgroup", buffer) ? parseCgroup(buffer) : QString();
    return stat;
}

// A process's stat, read by its path under the proc root, or from an open
// stat `fd` from its start. Every stat of a pass is read through these.
std::optional<Stat> Scanner::State::readStatByPath(int rootFd, qint32 pid)
{
    if (options.statRead)
        options.statRead(pid);
    Leaf viaRoot(pid, false);
    if (!readRecordAt(rootFd, viaRoot("stat"), buffer))
        return std::nullopt;
    return parseStat(buffer);
}

std::optional<Stat> Scanner::State::rereadStat(int fd, qint32 pid)
{
    if (options.statRead)
        options.statRead(pid);
    if (!WholeFile::rereadRecord(fd, buffer, smallFileCap))
        return std::nullopt;
    return parseStat(buffer);
}

// Keeps what a whole read found for the passes to come, with the process's
// files held open while the descriptor budget allows: the stat the read
// opened, and the statm and pidfd once the process is found a second
// time (see Known::dir).
Scanner::State::Known *Scanner::State::rememberWhole(KnownIt it, qint32 pid, int dirFd, UniqueFd &statFd,
                                                     const Stat &stat, const Status &status, const Process &p)
{
    // A process read afresh keeps its open files if it had them (an exec, a
    // young process): it is the same process.
    UniqueFd kept, keptPidfd, keptStatm;
    clockid_t clock = 0;
    std::optional<quint64> runtime;
    bool again = false;
    if (it != known.end()) {
        // Every file of the entry is let go of the count, and what is moved
        // out of it counted again: the rest closes with the entry.
        held -= it->second.descriptors();
        if (it->second.startTicks == stat.startTicks) {
            kept = std::move(it->second.stat);
            keptPidfd = std::move(it->second.pidfd);
            keptStatm = std::move(it->second.statm);
            clock = it->second.clock;
            runtime = it->second.runtime;
            again = true;
        }
        held += (kept.valid() ? 1 : 0) + (keptPidfd.valid() ? 1 : 0) + (keptStatm.valid() ? 1 : 0);
    }
    if (!kept.valid() && statFd.valid() && held < heldLimit) {
        kept = std::move(statFd);
        ++held;
    }
    Known fresh{stat.startTicks,
                stat.comm,
                p.name,
                p.uid,
                p.exePath,
                p.cgroup,
                status.vmSwap.value_or(0),
                stat.utime + stat.stime,
                stat.faults,
                status.rssAnon,
                pass,
                std::nullopt,
                false,
                std::move(kept),
                std::move(keptPidfd),
                clock,
                runtime,
                stat,
                std::move(keptStatm),
                UniqueFd(),
                pass};
    Known *remembered = &known.insert_or_assign(pid, std::move(fresh)).first->second;
    if (again || !young(stat.startTicks))
        holdRest(*remembered, dirFd, pid);
    return remembered;
}

// Holds the statm of a process whose stat is held, opened through its
// folder `dirFd`, and its pidfd; lets go of a folder kept for this.
void Scanner::State::holdRest(Known &k, int dirFd, qint32 pid)
{
    if (k.stat.valid() && !k.statm.valid() && held < heldLimit) {
        k.statm.reset(::openat(dirFd, "statm", O_RDONLY | O_CLOEXEC | O_NOCTTY));
        held += k.statm.valid() ? 1 : 0;
    }
    // Carrying over needs the stat held too.
    if (k.stat.valid())
        keepPidfd(k, pid);
    else
        dropPidfd(k);
    if (k.dir.valid()) {
        --held;
        k.dir.reset();
    }
}

// Keeps the folder of a process first found young, for holdRest() when it
// is found again.
void Scanner::State::keepDir(Known &k, UniqueFd &dir)
{
    if (!k.stat.valid() || k.statm.valid() || k.dir.valid() || !dir.valid() || held >= heldLimit)
        return;
    k.dir = std::move(dir);
    ++held;
}

// Working folder, arguments and environment of a process of the detailed
// user, read through `at` (its own folder, or the proc root). The working
// folder of a process that has not run is the one read before. The caller is
// asked for the arguments only when the process was read whole: a known
// incarnation was offered them when it was first read.
void Scanner::State::readDetails(Process &p, int at, bool ownFolder, const Known *idle, Known *remembered,
                                 bool wholeRead)
{
    Leaf leaf(p.pid, ownFolder);
    if (idle && idle->cwdRead) {
        keep(p.cwd, idle->cwd);
    } else {
        const auto link = readLinkAt(at, leaf("cwd"));
        p.cwd = link ? std::optional(QString::fromUtf8(*link)) : std::nullopt;
        if (remembered) {
            remembered->cwd = p.cwd;
            remembered->cwdRead = true;
        }
    }
    if (options.wantsArguments && (!wholeRead || !options.wantsArguments(p.pid, p.startTicks)))
        return;
    if (readAt(at, leaf("cmdline"), buffer, argumentAreaCap))
        p.arguments = parseArguments(buffer);
    // Another process's environment lives only in this local buffer, for as
    // long as the few wanted names are picked out.
    QByteArray area;
    if (!keys.isEmpty() && readAt(at, leaf("environ"), area, argumentAreaCap))
        p.environment = parseEnvironmentEncoded(area, keys);
}

bool Scanner::State::process(int rootFd, qint32 pid, bool remember, Process &p)
{
    // The row may be an earlier pass's: what is written below only when it
    // is read is let go of first.
    if (!p.arguments.isEmpty())
        p.arguments = {};
    if (!p.environment.isEmpty())
        p.environment.clear();
    if (remember && kernelThreads.contains(pid)) {
        kernelThread = true;
        return false;
    }
    auto it = remember ? known.find(pid) : known.end();
    // A process still young is read whole again, its stat included: its
    // folder is opened first, so the stat read next is of the process the
    // folder holds (alive once the folder was open, it kept its pid) and
    // the whole read takes it instead of reading another.
    UniqueFd dir, statFd;
    if (it != known.end() && young(it->second.startTicks) && !it->second.dir.valid())
        dir = openFolder(rootFd, pid);
    bool carriedOver = false;
    std::optional<bool> still;
    // The held or carried stat is kept with the process; one read here is
    // kept in `read`.
    std::optional<Stat> read;
    const Stat *stat = heldStat(it, pid, carriedOver, still);
    // A known process whose stat is not held is read by its path, or
    // through its folder when that is open (and then held if it may be); a
    // pid met for the first time is read whole below, its stat included.
    if (!stat && it != known.end()) {
        if (dir.valid()) {
            statFd.reset(::openat(dir.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
            if (statFd.valid())
                read = rereadStat(statFd.get(), pid);
        } else {
            read = readStatByPath(rootFd, pid);
        }
        if (!read)
            return false;
        stat = &*read;
    } else if (!stat) {
        dir.reset(); // the held process is gone: whoever has the pid now is read afresh
    }
    if (stat && (stat->flags & kernelThreadFlag)) {
        kernelThread = true;
        return false;
    }

    // The same incarnation, past its youth: its slow fields stand.
    Known *k = nullptr;
    const bool sameProcess = stat && it != known.end() && it->second.startTicks == stat->startTicks;
    const bool sameIncarnation = sameProcess && it->second.comm == stat->comm;
    if (sameIncarnation && !young(stat->startTicks))
        k = &it->second;

    bool idle = false;
    Known *remembered = k; // where what is read below is kept
    if (k) {
        if (k->dir.valid())
            holdRest(*k, k->dir.get(), pid);
        if (!refreshKnown(*k, rootFd, pid, *stat, carriedOver, idle))
            return false;
        p.uid = k->uid;
        keep(p.name, k->name);
        keep(p.exePath, k->exePath);
        keep(p.cgroup, k->cgroup);
        p.footprint =
            k->anonymousBytes ? std::optional(*k->anonymousBytes + (swapMatters ? k->swapBytes : 0)) : std::nullopt;
    } else {
        // The stat in hand is of the folder's process when the folder was
        // opened before it was read, or is the one kept with it (both were
        // opened through it): otherwise it is read again through the folder.
        std::optional<Stat> ofFolder = dir.valid() && stat ? std::optional(*stat) : std::nullopt;
        if (sameProcess && it->second.dir.valid()) {
            dir = std::move(it->second.dir); // still this process's
            --held;
            ofFolder = *stat;
        }
        Status status;
        read = readWhole(rootFd, pid, dir, statFd, std::move(ofFolder), p, status);
        stat = read ? &*read : nullptr;
        if (!stat) {
            if (kernelThread && remember)
                kernelThreads.insert(pid);
            return false;
        }
        if (remember)
            remembered = rememberWhole(it, pid, dir.get(), statFd, *stat, status, p);
    }

    if (carriedOver) {
        carried.push_back(pid);
        carriedPins.push_back(pollfd{remembered ? remembered->pidfd.get() : -1, POLLIN, 0});
    }
    p.pid = pid;
    p.ppid = stat->ppid;
    p.state = stat->state;
    p.flags = stat->flags;
    p.startTicks = stat->startTicks;
    p.startTime = Core::Date{double(bootTime) + double(stat->startTicks) / double(clockTicks)};
    p.cpuTimeNs = ticksToNanoseconds(stat->utime + stat->stime, clockTicks);

    if (options.detailsUid && *options.detailsUid == p.uid)
        readDetails(p, dir.valid() ? dir.get() : rootFd, dir.valid(), k && still.value_or(idle) ? k : nullptr,
                    remembered, !k);
    else
        p.cwd.reset();
    if (remembered) {
        remembered->seenPass = pass;
        keepDir(*remembered, dir);
    }
    return true;
}

std::optional<qint64> readBootTime(const QString &procRoot)
{
    const auto text = WholeFile::read(procRoot + QStringLiteral("/stat"), smallFileCap);
    return text ? parseBootTime(*text) : std::nullopt;
}

std::optional<quint64> readStartTicks(qint32 pid, const QString &procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray path = QFile::encodeName(procRoot) + '/' + QByteArray::number(pid);
    UniqueFd dir(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return std::nullopt;
    QByteArray buffer;
    if (!readRecordAt(dir.get(), "stat", buffer))
        return std::nullopt;
    const auto stat = parseStat(buffer);
    if (!stat)
        return std::nullopt;
    return stat->startTicks;
}

// A carried-over stat stands only if the process had not exited when the
// pass was done: otherwise its clock may have been read of another process
// that took the pid, and it is read again. It keeps the parent it had, too:
// when that parent has ended (gone, a zombie, or its pid taken by a younger
// process), the child has been handed to another without running itself,
// and it is read again.
void Scanner::State::rereadOrphans(int rootFd, QList<Process> &processes)
{
    int polled = -1;
    if (!carriedPins.empty()) {
        do
            polled = ::poll(carriedPins.data(), nfds_t(carriedPins.size()), 0);
        while (polled < 0 && errno == EINTR);
    }
    const auto exited = [&](size_t i) { return polled < 0 || carriedPins[i].fd < 0 || carriedPins[i].revents != 0; };
    const auto byPid = [](const Process &p, qint32 pid) { return p.pid < pid; };
    const auto find = [&](qint32 pid) -> Process * {
        const auto at = std::lower_bound(processes.begin(), processes.end(), pid, byPid);
        return at != processes.end() && at->pid == pid ? &*at : nullptr;
    };
    mayCarry = false;
    for (size_t i = 0; i < carried.size(); ++i) {
        const qint32 pid = carried[i];
        Process *child = find(pid);
        if (!child)
            continue;
        const Process *parent = child->ppid > 0 ? find(child->ppid) : nullptr;
        const bool parentStands = child->ppid <= 0 || (parent && parent->state != 'Z' && parent->state != 'X' &&
                                                       parent->startTicks <= child->startTicks);
        if (parentStands && !exited(i))
            continue;
        *child = Process();
        if (!process(rootFd, pid, true, *child))
            processes.erase(processes.begin() + (child - processes.data()));
    }
    mayCarry = true;
}

// The pids handed out between the last pass and `count`, all above those
// the last pass saw; nothing when the folder is to be listed.
std::optional<std::vector<qint32>> Scanner::State::pidsSinceListing(const std::optional<QByteArray> &count)
{
    if (!count || !listedAtCount || pass - listedPass >= listingPasses)
        return std::nullopt;
    const auto before = parseNumber<qint32>(*listedAtCount);
    const auto now = parseNumber<qint32>(*count);
    if (!before || !now || *now <= *before || qint64(*now) - *before > triedPidsLimit ||
        (!listed.empty() && listed.back() > *before))
        return std::nullopt;
    std::vector<qint32> pids;
    for (qint32 pid = *before + 1; pid <= *now; ++pid)
        pids.push_back(pid);
    return pids;
}

// Forgets the kernel threads when the created-task count may have wrapped
// since the last pass (or cannot be read), and those a new `listing` no
// longer shows.
void Scanner::State::keepKernelThreads(const std::optional<QByteArray> &count, const std::vector<qint32> *listing)
{
    const auto before = listedAtCount ? parseNumber<qint64>(*listedAtCount) : std::nullopt;
    const auto now = count ? parseNumber<qint64>(*count) : std::nullopt;
    if (!before || !now || *now < *before || *now - *before >= pidMax / 2) {
        kernelThreads.clear();
        return;
    }
    if (listing)
        std::erase_if(kernelThreads,
                      [&](qint32 pid) { return !std::binary_search(listing->begin(), listing->end(), pid); });
}

std::optional<QByteArray> Scanner::State::createdCount()
{
    if (!loadavg.valid() || !WholeFile::rereadRecord(loadavg.get(), buffer, smallFileCap))
        return std::nullopt;
    return parseLastPid(buffer);
}

Scanner::Scanner(Options options) : state_(std::make_unique<State>())
{
    State &st = *state_;
    st.clockTicks = options.clockTicks.value_or(::sysconf(_SC_CLK_TCK));
    if (st.clockTicks <= 0)
        st.clockTicks = 100;
    // The boot time is read once: it is fixed for as long as we run.
    st.bootTime = options.bootTime ? *options.bootTime : readBootTime(options.procRoot).value_or(0);
    const long page = ::sysconf(_SC_PAGESIZE);
    st.pageSize = page > 0 ? quint64(page) : 4096;
    for (const QString &key : options.environmentKeys)
        st.keys.append(key.toUtf8());
    st.youngSeconds = options.youngSeconds;
    // Only a proc file system's stat ends with its process; a file of a
    // fixture tree kept open would outlive a rewrite of the tree.
    struct statfs fs {};
    const bool procFs =
        ::statfs(QFile::encodeName(options.procRoot).constData(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
    st.heldLimit = !procFs                   ? 0
                   : options.heldDescriptors ? qsizetype(*options.heldDescriptors)
                                             : qsizetype(std::min<quint64>(DescriptorLimit::current() / 2, 1 << 20));
    st.meminfoPath = QFile::encodeName(options.procRoot + QStringLiteral("/meminfo"));
    if (const auto text = WholeFile::read(options.procRoot + QStringLiteral("/sys/kernel/pid_max"), smallFileCap))
        st.pidMax = std::max<qint64>(parseNumber<qint64>(text->trimmed()).value_or(st.pidMax), 2);
    // The created-task count is of the reader's pid namespace: it vouches
    // for the listing only when the proc file system is of the same one,
    // where our own pid reads as ours.
    if (procFs) {
        const auto self =
            readLinkAt(AT_FDCWD, QFile::encodeName(options.procRoot + QStringLiteral("/self")).constData());
        st.ownNamespace = self && *self == QByteArray::number(qint64(::getpid()));
        if (st.ownNamespace)
            st.loadavg.reset(::open(QFile::encodeName(options.procRoot + QStringLiteral("/loadavg")).constData(),
                                    O_RDONLY | O_CLOEXEC | O_NOCTTY));
    }
    st.options = std::move(options);
}

Scanner::~Scanner() = default;

QList<Process> Scanner::read()
{
    QList<Process> rows;
    read(rows);
    return rows;
}

void Scanner::read(QList<Process> &processes)
{
    State &st = *state_;
    st.beginPass();
    const QByteArray root = QFile::encodeName(st.options.procRoot);
    DIR *dir = ::opendir(root.constData());
    if (!dir) {
        processes.clear();
        st.known.clear();
        st.held = 0;
        st.listedAtCount.reset();
        return;
    }
    // Read before the listing: a process created while it is listed moves
    // the count past this reading, and the next pass lists again.
    const std::optional<QByteArray> count = st.createdCount();
    std::vector<qint32> pids;
    if (count && count == st.listedAtCount) {
        pids = std::move(st.listed);
    } else if (auto since = st.pidsSinceListing(count)) {
        pids = std::move(st.listed);
        pids.insert(pids.end(), since->begin(), since->end());
    } else {
        while (const dirent *entry = ::readdir(dir)) {
            if (const auto pid = parsePidName(entry->d_name))
                pids.push_back(*pid);
        }
        std::sort(pids.begin(), pids.end());
        st.listedPass = st.pass;
    }

    st.keepKernelThreads(count, st.listedPass == st.pass ? &pids : nullptr);
    RowsInPlace<Process> rows(processes);
    st.carried.clear();
    st.carriedPins.clear();
    // What the next pass may take without listing: the pids read here and
    // the kernel's threads, not those that ended.
    std::vector<qint32> present;
    present.reserve(pids.size());
    for (const qint32 pid : pids) {
        st.kernelThread = false;
        // Filled in place, not built aside and moved in: a pass makes
        // thousands of rows of a few cache lines each, most as they were.
        if (st.process(::dirfd(dir), pid, true, rows.next(pid))) {
            rows.keep();
            present.push_back(pid);
        } else if (st.kernelThread) {
            present.push_back(pid);
        }
    }
    rows.finish();
    st.rereadOrphans(::dirfd(dir), processes);
    ::closedir(dir);
    st.listed = std::move(present);
    st.listedAtCount = count;
    // Incarnations not seen this pass are gone.
    if (qsizetype(st.known.size()) > processes.size()) {
        std::erase_if(st.known, [&](const auto &entry) {
            if (entry.second.seenPass == st.pass)
                return false;
            st.held -= entry.second.descriptors();
            return true;
        });
    }
}

std::optional<Process> Scanner::readOne(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray root = QFile::encodeName(state_->options.procRoot);
    const UniqueFd rootFd(::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid())
        return std::nullopt;
    Process p;
    if (!state_->process(rootFd.get(), pid, false, p))
        return std::nullopt;
    return p;
}

std::optional<Process> readProcess(qint32 pid, const Options &options) { return Scanner(options).readOne(pid); }

QList<Process> read(const Options &options) { return Scanner(options).read(); }

} // namespace Platform::ProcTable
