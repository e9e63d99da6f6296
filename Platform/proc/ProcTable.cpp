#include "Platform/proc/ProcTable.h"

#include "Platform/base/DescriptorLimit.h"
#include "Platform/base/Numbers.h"
#include "Platform/base/UniqueFd.h"
#include "Platform/files/WholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <fcntl.h>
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

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Calls `line` for each line of `text` until it returns false.
template <typename F> void forEachLine(QByteArrayView text, F line)
{
    while (!text.isEmpty()) {
        const qsizetype nl = text.indexOf('\n');
        const QByteArrayView current = nl < 0 ? text : text.first(nl);
        if (!line(current))
            return;
        text = nl < 0 ? QByteArrayView() : text.sliced(nl + 1);
    }
}

// "  1234 kB" → 1234 × 1024.
std::optional<quint64> kilobytes(QByteArrayView value)
{
    value = trimmed(value);
    if (value.endsWith("kB"))
        value = trimmed(value.chopped(2));
    const auto kb = parseNumber<quint64>(value);
    if (!kb)
        return std::nullopt;
    return *kb * 1024;
}

// The n-th whitespace-separated field of `text` (from 0); empty when missing.
QByteArrayView field(QByteArrayView text, int n)
{
    for (int i = 0;; ++i) {
        text = trimmed(text);
        qsizetype end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (i == n || end == 0)
            return text.first(end);
        text = text.sliced(end);
    }
}

struct Status {
    std::optional<quint32> uid;
    std::optional<quint64> rssAnon;
    std::optional<quint64> vmSwap;
};

Status parseStatus(QByteArrayView text)
{
    Status status;
    forEachLine(text, [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return true;
        const QByteArrayView key = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1);
        if (key == "Uid") {
            // real, effective, saved, file-system: the effective one counts.
            status.uid = parseNumber<quint32>(field(value, 1));
        } else if (key == "RssAnon") {
            status.rssAnon = kilobytes(value);
        } else if (key == "VmSwap") {
            status.vmSwap = kilobytes(value);
        }
        return true;
    });
    return status;
}

QString cgroupPath(QByteArrayView text)
{
    QString path;
    forEachLine(text, [&](QByteArrayView line) {
        if (line.startsWith("0::")) {
            path = QString::fromUtf8(line.sliced(3));
            return false;
        }
        return true;
    });
    return path;
}

quint64 ticksToNanoseconds(quint64 ticks, qint64 clockTicks)
{
    const auto hz = quint64(clockTicks);
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

QString exePathFrom(QByteArray link)
{
    static const QByteArray deleted(" (deleted)");
    if (link.endsWith(deleted))
        link.chop(deleted.size());
    return QString::fromUtf8(link);
}

QHash<QString, QString> environmentFrom(QByteArrayView area, const QList<QByteArray> &keys)
{
    QHash<QString, QString> result;
    if (keys.isEmpty())
        return result;
    while (!area.isEmpty()) {
        const qsizetype nul = area.indexOf('\0');
        const QByteArrayView entry = nul < 0 ? area : area.first(nul);
        area = nul < 0 ? QByteArrayView() : area.sliced(nul + 1);
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArrayView name = entry.first(eq);
        // Only the wanted names are ever turned into text; the rest of the
        // other process's environment is skipped as bytes.
        for (const QByteArray &key : keys) {
            if (name == key) {
                result.insert(QString::fromUtf8(key), QString::fromUtf8(entry.sliced(eq + 1)));
                break;
            }
        }
    }
    return result;
}

QList<QByteArray> keyBytes(const QSet<QString> &keys)
{
    QList<QByteArray> bytes;
    bytes.reserve(keys.size());
    for (const QString &key : keys)
        bytes.append(key.toUtf8());
    return bytes;
}

// Statm: "size resident shared text lib data dt", in pages. Resident minus
// shared is the anonymous memory, the same counter status calls RssAnon.
std::optional<quint64> anonymousPages(QByteArrayView statm)
{
    const auto resident = parseNumber<quint64>(field(statm, 1));
    const auto shared = parseNumber<quint64>(field(statm, 2));
    if (!resident || !shared)
        return std::nullopt;
    return *resident > *shared ? *resident - *shared : 0;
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
        // For a process of one thread, its scheduler statistics, kept open
        // the same way: their run time moves only when that thread runs, and
        // they cost a third of a stat to read. While it stands still, the
        // last stat stands too (see carriedStat()).
        UniqueFd schedstat;
        std::optional<quint64> runtime;
        std::optional<Stat> last;
        // Its statm, kept open like the stat, for the memory figures.
        UniqueFd statm;

        int descriptors() const
        {
            return (stat.valid() ? 1 : 0) + (schedstat.valid() ? 1 : 0) + (statm.valid() ? 1 : 0);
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
    // A process whose scheduler statistics prove it has not run at all can
    // only have its memory changed from outside by swapping, which the
    // swapped-bytes reading covers: it is read whole less often.
    static constexpr quint64 carriedRereadPasses = 15;

    // Pids whose stat was carried over this pass, for the parent check.
    std::vector<qint32> carried;
    bool mayCarry = true;

    // The kernel's count of created tasks (the last pid handed out), read
    // before each listing: while it stands still, no process can have
    // appeared, so the pids of the last listing, less those that ended, are
    // all there is and the folder is not listed again. Only for the proc
    // file system of our own pid namespace, whose count this is.
    UniqueFd loadavg;
    std::optional<QByteArray> listedAtCount;
    std::vector<qint32> listed;
    bool kernelThread = false; // what the last process() call met
    std::optional<QByteArray> createdCount();

    void beginPass();
    bool young(quint64 startTicks) const
    {
        return nowTicks < startTicks || nowTicks - startTicks < youngSeconds * quint64(clockTicks);
    }
    std::optional<Stat> carriedStat(Known &k, qint32 pid);
    void forget(std::unordered_map<qint32, Known>::iterator it)
    {
        held -= it->second.descriptors();
        known.erase(it);
    }
    void keepSchedstat(Known &k, int dirFd);
    void dropSchedstat(Known &k)
    {
        held -= k.schedstat.valid() ? 1 : 0;
        k.schedstat.reset();
        k.runtime.reset();
    }
    std::optional<Process> process(int rootFd, qint32 pid, bool remember);
    void rereadOrphans(int rootFd, QList<Process> &processes);
};

// A process of one thread that has not run since the last pass has the
// same stat as then, save what others change: its parent, when the parent
// ends (checked after the pass, see Scanner::read), and its memory when it
// is swapped out (read again whenever the swapped bytes are due). Every few
// passes it is read whole all the same.
std::optional<Stat> Scanner::State::carriedStat(Known &k, qint32 pid)
{
    if (!mayCarry || !k.schedstat.valid() || !k.last || k.last->threads != 1 || young(k.startTicks)
        || pass - k.settledPass >= carriedRereadPasses || (swapMatters && (pass + quint64(pid)) % swapRefreshPasses == 0))
        return std::nullopt;
    std::optional<quint64> runtime;
    if (WholeFile::rereadRecord(k.schedstat.get(), buffer, smallFileCap))
        runtime = parseNumber<quint64>(trimmed(field(buffer, 0)));
    if (!runtime) {
        dropSchedstat(k);
        return std::nullopt;
    }
    // The run time is always read before the stat it vouches for: equal,
    // the thread has not run since that stat was read.
    if (runtime == k.runtime)
        return k.last;
    k.runtime = runtime;
    return std::nullopt;
}

// Opened through the process's own folder, so it belongs to the same
// process as the stat just read. Its run time is first read on the next
// pass, before that pass's stat.
void Scanner::State::keepSchedstat(Known &k, int dirFd)
{
    if (k.schedstat.valid() || held >= heldLimit)
        return;
    k.schedstat.reset(::openat(dirFd, "schedstat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
    held += k.schedstat.valid() ? 1 : 0;
}

void Scanner::State::beginPass()
{
    ++pass;
    timespec boot{};
    nowTicks = ::clock_gettime(CLOCK_BOOTTIME, &boot) == 0 ? quint64(boot.tv_sec) * quint64(clockTicks) : 0;
    // Nothing swapped out means no process has swapped bytes: their status
    // files need not be read. Without a readable figure, read them.
    swapMatters = true;
    if (WholeFile::readRecordAt(AT_FDCWD, meminfoPath.constData(), buffer, smallFileCap)) {
        std::optional<quint64> total, free;
        forEachLine(buffer, [&](QByteArrayView line) {
            if (line.startsWith("SwapTotal:"))
                total = kilobytes(line.sliced(10));
            else if (line.startsWith("SwapFree:"))
                free = kilobytes(line.sliced(9));
            return !(total && free);
        });
        if (total && free)
            swapMatters = *total > *free;
    }
}

std::optional<Process> Scanner::State::process(int rootFd, qint32 pid, bool remember)
{
    Leaf viaRoot(pid, false);
    auto it = remember ? known.find(pid) : known.end();
    std::optional<Stat> stat;
    bool carriedOver = false;
    if (it != known.end() && it->second.stat.valid()) {
        stat = carriedStat(it->second, pid);
        carriedOver = stat.has_value();
        if (!stat && WholeFile::rereadRecord(it->second.stat.get(), buffer, smallFileCap))
            stat = parseStat(buffer);
        if (!stat) {
            // Gone: whatever holds the pid now is read afresh.
            forget(it);
            it = known.end();
        } else if (!carriedOver) {
            it->second.last = stat;
            if (stat->threads != 1)
                dropSchedstat(it->second);
        }
    }
    if (!stat) {
        if (!readRecordAt(rootFd, viaRoot("stat"), buffer))
            return std::nullopt;
        stat = parseStat(buffer);
    }
    if (!stat)
        return std::nullopt;
    if (stat->flags & kernelThreadFlag) {
        kernelThread = true;
        return std::nullopt;
    }

    Known *k = nullptr;
    if (it != known.end()) {
        if (it->second.startTicks == stat->startTicks && it->second.comm == stat->comm && !young(stat->startTicks))
            k = &it->second;
    }

    UniqueFd dir;
    Process p;
    const quint64 cpuTicks = stat->utime + stat->stime;
    const bool detailed = options.detailsUid.has_value();
    bool idle = false;
    Known *remembered = k; // where what is read below is kept
    if (k) {
        p.uid = k->uid;
        p.name = k->name;
        p.exePath = k->exePath;
        p.cgroup = k->cgroup;
        idle = k->cpuTicks == cpuTicks && k->faults == stat->faults
               && pass - k->settledPass < (carriedOver ? carriedRereadPasses : idleRereadPasses);
        k->cpuTicks = cpuTicks;
        k->faults = stat->faults;
        const bool statusDue = swapMatters && (pass + quint64(pid)) % swapRefreshPasses == 0;
        if (!idle || statusDue || !k->anonymousBytes) {
            std::optional<quint64> anonymous;
            const bool statm = !statusDue
                               && (k->statm.valid() ? WholeFile::rereadRecord(k->statm.get(), buffer, smallFileCap)
                                                    : readRecordAt(rootFd, viaRoot("statm"), buffer));
            if (statm)
                anonymous = anonymousPages(buffer);
            if (anonymous) {
                k->anonymousBytes = *anonymous * pageSize;
            } else {
                if (!readRecordAt(rootFd, viaRoot("status"), buffer))
                    return std::nullopt;
                const Status status = parseStatus(buffer);
                k->swapBytes = status.vmSwap.value_or(0);
                k->anonymousBytes = status.rssAnon;
            }
            k->settledPass = pass;
        }
        if (k->anonymousBytes)
            p.footprint = *k->anonymousBytes + (swapMatters ? k->swapBytes : 0);
    } else {
        char name[16];
        const auto [end, ec] = std::to_chars(name, name + sizeof name - 1, pid);
        *end = '\0';
        dir.reset(::openat(rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid())
            return std::nullopt;
        // Every later read goes through this folder, so all of them see the
        // same process: once it is gone, they fail instead of reading a
        // successor that took over the pid.
        if (!readRecordAt(dir.get(), "stat", buffer))
            return std::nullopt;
        stat = parseStat(buffer);
        if (!stat)
            return std::nullopt;
        if (stat->flags & kernelThreadFlag) {
            kernelThread = true;
            return std::nullopt;
        }
        if (!readRecordAt(dir.get(), "status", buffer))
            return std::nullopt;
        const Status status = parseStatus(buffer);
        if (!status.uid)
            return std::nullopt;
        p.uid = *status.uid;
        p.name = QString::fromUtf8(stat->comm);
        if (status.rssAnon)
            p.footprint = *status.rssAnon + status.vmSwap.value_or(0);
        if (const auto link = readLinkAt(dir.get(), "exe"))
            p.exePath = exePathFrom(*link);
        if (readAt(dir.get(), "cgroup", buffer))
            p.cgroup = cgroupPath(buffer);
        if (remember) {
            // A process read afresh keeps its open stat if it had one (an
            // exec, a young process): it is the same process.
            UniqueFd kept, keptSched, keptStatm;
            std::optional<quint64> runtime;
            if (it != known.end()) {
                if (it->second.startTicks == stat->startTicks) {
                    kept = std::move(it->second.stat);
                    keptSched = std::move(it->second.schedstat);
                    keptStatm = std::move(it->second.statm);
                    runtime = it->second.runtime;
                } else {
                    held -= it->second.descriptors(); // closed below with the entry they belonged to
                }
            }
            if (!kept.valid() && held < heldLimit) {
                kept.reset(::openat(dir.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
                held += kept.valid() ? 1 : 0;
            }
            Known fresh{stat->startTicks, stat->comm, p.name, p.uid, p.exePath, p.cgroup, status.vmSwap.value_or(0),
                        cpuTicks, stat->faults, status.rssAnon, pass, std::nullopt, false, std::move(kept),
                        std::move(keptSched), runtime, stat, std::move(keptStatm)};
            remembered = &known.insert_or_assign(pid, std::move(fresh)).first->second;
            if (remembered->stat.valid() && !remembered->statm.valid() && held < heldLimit) {
                remembered->statm.reset(::openat(dir.get(), "statm", O_RDONLY | O_CLOEXEC | O_NOCTTY));
                held += remembered->statm.valid() ? 1 : 0;
            }
            // Carrying over needs the stat held too, and one thread.
            if (remembered->stat.valid() && stat->threads == 1)
                keepSchedstat(*remembered, dir.get());
            else
                dropSchedstat(*remembered);
        }
    }

    if (carriedOver)
        carried.push_back(pid);
    p.pid = pid;
    p.ppid = stat->ppid;
    p.state = stat->state;
    p.flags = stat->flags;
    p.startTicks = stat->startTicks;
    p.startTime = Core::Date{double(bootTime) + double(stat->startTicks) / double(clockTicks)};
    p.cpuTimeNs = ticksToNanoseconds(stat->utime + stat->stime, clockTicks);

    if (detailed && *options.detailsUid == p.uid) {
        const int at = dir.valid() ? dir.get() : rootFd;
        Leaf leaf(pid, dir.valid());
        if (k && idle && k->cwdRead) {
            p.cwd = k->cwd;
        } else {
            if (const auto link = readLinkAt(at, leaf("cwd")))
                p.cwd = QString::fromUtf8(*link);
            if (remembered) {
                remembered->cwd = p.cwd;
                remembered->cwdRead = true;
            }
        }
        if (!options.wantsArguments || options.wantsArguments(pid, p.startTicks)) {
            if (readAt(at, leaf("cmdline"), buffer, argumentAreaCap))
                p.arguments = parseArguments(buffer);
            // Another process's environment lives only in this local
            // buffer, for as long as the few wanted names are picked out.
            QByteArray area;
            if (!keys.isEmpty() && readAt(at, leaf("environ"), area, argumentAreaCap))
                p.environment = environmentFrom(area, keys);
        }
    }
    return p;
}

namespace {

std::optional<qint32> pidFromName(const char *name)
{
    if (*name < '1' || *name > '9')
        return std::nullopt;
    return parseNumber<qint32>(QByteArrayView(name));
}

} // namespace

std::optional<Stat> parseStat(QByteArrayView text)
{
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    Stat stat;
    stat.comm = text.sliced(open + 1, close - open - 1).toByteArray();

    // Fields after the name, counted from the state (field 3 of the line).
    QByteArrayView rest = text.sliced(close + 1);
    QByteArrayView fields[20];
    int count = 0;
    while (count < 20) {
        while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\n'))
            rest = rest.sliced(1);
        if (rest.isEmpty())
            break;
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n')
            ++end;
        fields[count++] = rest.first(end);
        rest = rest.sliced(end);
    }
    if (count < 20 || fields[0].size() != 1)
        return std::nullopt;
    const auto ppid = parseNumber<qint32>(fields[1]);
    const auto flags = parseNumber<quint32>(fields[6]);
    const auto utime = parseNumber<quint64>(fields[11]);
    const auto stime = parseNumber<quint64>(fields[12]);
    const auto start = parseNumber<quint64>(fields[19]);
    const auto minorFaults = parseNumber<quint64>(fields[7]);
    const auto majorFaults = parseNumber<quint64>(fields[9]);
    const auto threads = parseNumber<quint32>(fields[17]);
    if (!ppid || !flags || !utime || !stime || !start || !minorFaults || !majorFaults || !threads)
        return std::nullopt;
    stat.threads = *threads;
    stat.faults = *minorFaults + *majorFaults;
    stat.state = fields[0].front();
    stat.ppid = *ppid;
    stat.flags = *flags;
    stat.utime = *utime;
    stat.stime = *stime;
    stat.startTicks = *start;
    return stat;
}

Core::ArgumentArea parseArguments(QByteArrayView area)
{
    return Core::ArgumentArea::fromKernel(area);
}

QHash<QString, QString> parseEnvironment(QByteArrayView area, const QSet<QString> &keys)
{
    return environmentFrom(area, keyBytes(keys));
}

std::optional<qint64> readBootTime(const QString &procRoot)
{
    const auto text = WholeFile::read(procRoot + QStringLiteral("/stat"), smallFileCap);
    if (!text)
        return std::nullopt;
    std::optional<qint64> boot;
    forEachLine(*text, [&](QByteArrayView line) {
        if (line.startsWith("btime ")) {
            boot = parseNumber<qint64>(trimmed(line.sliced(6)));
            return false;
        }
        return true;
    });
    return boot;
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

// A carried-over stat keeps the parent it had. When that parent has ended
// (gone, a zombie, or its pid taken by a younger process), the child has
// been handed to another without running itself: read it again.
void Scanner::State::rereadOrphans(int rootFd, QList<Process> &processes)
{
    const auto byPid = [](const Process &p, qint32 pid) { return p.pid < pid; };
    const auto find = [&](qint32 pid) -> Process * {
        const auto at = std::lower_bound(processes.begin(), processes.end(), pid, byPid);
        return at != processes.end() && at->pid == pid ? &*at : nullptr;
    };
    mayCarry = false;
    for (const qint32 pid : std::as_const(carried)) {
        Process *child = find(pid);
        if (!child || child->ppid <= 0)
            continue;
        const Process *parent = find(child->ppid);
        if (parent && parent->state != 'Z' && parent->state != 'X' && parent->startTicks <= child->startTicks)
            continue;
        if (auto again = process(rootFd, pid, true))
            *child = std::move(*again);
        else
            processes.erase(processes.begin() + (child - processes.data()));
    }
    mayCarry = true;
}

std::optional<QByteArray> Scanner::State::createdCount()
{
    if (!loadavg.valid() || !WholeFile::rereadRecord(loadavg.get(), buffer, smallFileCap))
        return std::nullopt;
    // "0.25 1.20 1.51 2/161 12211": the last field.
    const QByteArrayView text = QByteArrayView(buffer).trimmed();
    const qsizetype space = text.lastIndexOf(' ');
    if (space < 0 || space + 1 >= text.size())
        return std::nullopt;
    return text.sliced(space + 1).toByteArray();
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
    st.keys = keyBytes(options.environmentKeys);
    st.youngSeconds = options.youngSeconds;
    // Only a proc file system's stat ends with its process; a file of a
    // fixture tree kept open would outlive a rewrite of the tree.
    struct statfs fs {};
    const bool procFs = ::statfs(QFile::encodeName(options.procRoot).constData(), &fs) == 0
        && fs.f_type == PROC_SUPER_MAGIC;
    st.heldLimit = procFs ? qsizetype(std::min<quint64>(DescriptorLimit::current() / 2, 1 << 20)) : 0;
    st.meminfoPath = QFile::encodeName(options.procRoot + QStringLiteral("/meminfo"));
    // The created-task count is of the reader's pid namespace: it vouches
    // for the listing only when the proc file system is of the same one,
    // where our own pid reads as ours.
    if (procFs) {
        const auto self = readLinkAt(AT_FDCWD, QFile::encodeName(options.procRoot + QStringLiteral("/self")).constData());
        if (self && *self == QByteArray::number(qint64(::getpid())))
            st.loadavg.reset(::open(QFile::encodeName(options.procRoot + QStringLiteral("/loadavg")).constData(),
                                    O_RDONLY | O_CLOEXEC | O_NOCTTY));
    }
    st.options = std::move(options);
}

Scanner::~Scanner() = default;

QList<Process> Scanner::read()
{
    State &st = *state_;
    st.beginPass();
    const QByteArray root = QFile::encodeName(st.options.procRoot);
    DIR *dir = ::opendir(root.constData());
    if (!dir) {
        st.known.clear();
        st.held = 0;
        st.listedAtCount.reset();
        return {};
    }
    // Read before the listing: a process created while it is listed moves
    // the count past this reading, and the next pass lists again.
    const std::optional<QByteArray> count = st.createdCount();
    std::vector<qint32> pids;
    if (count && count == st.listedAtCount) {
        pids = std::move(st.listed);
    } else {
        while (const dirent *entry = ::readdir(dir)) {
            if (const auto pid = pidFromName(entry->d_name))
                pids.push_back(*pid);
        }
        std::sort(pids.begin(), pids.end());
    }

    QList<Process> processes;
    processes.reserve(qsizetype(pids.size()));
    st.carried.clear();
    // What the next pass may take without listing: the pids read here and
    // the kernel's threads, not those that ended.
    std::vector<qint32> present;
    present.reserve(pids.size());
    for (const qint32 pid : pids) {
        st.kernelThread = false;
        if (auto p = st.process(::dirfd(dir), pid, true)) {
            processes.append(std::move(*p));
            present.push_back(pid);
        } else if (st.kernelThread) {
            present.push_back(pid);
        }
    }
    st.rereadOrphans(::dirfd(dir), processes);
    ::closedir(dir);
    st.listed = std::move(present);
    st.listedAtCount = count;
    // Incarnations not seen this pass are gone.
    if (qsizetype(st.known.size()) > processes.size()) {
        QSet<qint32> seen;
        seen.reserve(processes.size());
        for (const Process &p : std::as_const(processes))
            seen.insert(p.pid);
        std::erase_if(st.known, [&](const auto &entry) {
            if (seen.contains(entry.first))
                return false;
            st.held -= entry.second.descriptors();
            return true;
        });
    }
    return processes;
}

std::optional<Process> Scanner::readOne(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray root = QFile::encodeName(state_->options.procRoot);
    const UniqueFd rootFd(::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid())
        return std::nullopt;
    return state_->process(rootFd.get(), pid, false);
}

std::optional<Process> readProcess(qint32 pid, const Options &options)
{
    return Scanner(options).readOne(pid);
}

QList<Process> read(const Options &options)
{
    return Scanner(options).read();
}

} // namespace Platform::ProcTable
