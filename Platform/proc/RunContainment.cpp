#include "Platform/proc/RunContainment.h"

#include "Platform/proc/ChildReaper.h"
#include "Platform/proc/ProcTable.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// One property of a unit as the service manager takes it: (sv).
struct UnitProperty {
    QString name;
    QDBusVariant value;
};
using UnitProperties = QList<UnitProperty>;
// A unit started along with the scope: (sa(sv)); none is.
struct AuxUnit {
    QString name;
    UnitProperties properties;
};

} // namespace

Q_DECLARE_METATYPE(UnitProperty)
Q_DECLARE_METATYPE(AuxUnit)

namespace {

QDBusArgument &operator<<(QDBusArgument &a, const UnitProperty &p)
{
    a.beginStructure();
    a << p.name << p.value;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, UnitProperty &p)
{
    a.beginStructure();
    a >> p.name >> p.value;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const AuxUnit &u)
{
    a.beginStructure();
    a << u.name << u.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, AuxUnit &u)
{
    a.beginStructure();
    a >> u.name >> u.properties;
    a.endStructure();
    return a;
}

} // namespace

namespace Platform {

namespace {

using namespace std::chrono_literals;

// How long the service manager gets to move the child into its scope.
constexpr auto scopeWait = 2s;
// Rounds of SIGKILL in a process group: a member may fork between the scan
// and its signal.
constexpr int killRounds = 5;

QByteArray readAll(const QString &path, qint64 limit = 1 << 20)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return f.read(limit);
}

bool writeText(const QString &path, const QByteArray &text)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// The unified-hierarchy path of a process ("0::" line), empty when it has none.
QString cgroupOf(const QString &procRoot, const QString &pid)
{
    for (const QByteArray &line : readAll(procRoot + u'/' + pid + QStringLiteral("/cgroup")).split('\n'))
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    return {};
}

// Where the unified hierarchy is mounted (its root seen as "/"), from our
// mount table; empty without one.
QString unifiedMount(const QString &procRoot)
{
    for (const QByteArray &line : readAll(procRoot + QStringLiteral("/self/mountinfo")).split('\n')) {
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0 || !line.mid(dash + 3).startsWith("cgroup2 "))
            continue;
        const QList<QByteArray> fields = line.left(dash).split(' ');
        if (fields.size() >= 5 && fields[3] == "/")
            return QString::fromUtf8(fields[4]);
    }
    return {};
}

bool within(const QString &path, const QString &base)
{
    return !base.isEmpty() && (path == base || path.startsWith(base + u'/'));
}

UniqueFd pidfdOpen(qint32 pid) { return UniqueFd(int(::syscall(SYS_pidfd_open, pid, 0))); }

bool pidfdSignal(const UniqueFd &fd, int signal)
{
    return fd && ::syscall(SYS_pidfd_send_signal, fd.get(), signal, nullptr, 0) == 0;
}

// The fields of a stat line this file needs; the process group is not among
// those the process table keeps.
struct Entry {
    qint32 pid = 0;
    qint32 ppid = 0;
    qint32 group = 0;
    char state = '?';
    quint64 startTicks = 0;
};

std::optional<Entry> readEntry(const QString &procRoot, qint32 pid)
{
    const QByteArray text = readAll(procRoot + QStringLiteral("/%1/stat").arg(pid), 4096);
    const auto stat = ProcTable::parseStat(text);
    if (!stat)
        return std::nullopt;
    // After the comm: state, ppid, pgrp.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 3)
        return std::nullopt;
    return Entry{pid, stat->ppid, rest[2].toInt(), stat->state, stat->startTicks};
}

// The pid, read again after it was pinned, still names the process seen.
bool sameProcess(const Entry &seen, const std::optional<Entry> &again)
{
    return again && again->startTicks == seen.startTicks;
}

bool alive(char state) { return state != 'Z' && state != 'X' && state != '?'; }

// Whether the process's environment holds `entry`; nothing while it cannot
// be told: in the middle of an exec the new image has no environment yet
// (its end is still 0 in stat), though it will have one.
std::optional<bool> carriesMarker(const QString &procRoot, qint32 pid, const QByteArray &entry)
{
    QFile file(procRoot + QStringLiteral("/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false; // not ours to read: no run of ours
    const QByteArray area = file.read(1 << 20);
    if (area.isEmpty()) {
        const QByteArray text = readAll(procRoot + QStringLiteral("/%1/stat").arg(pid), 4096);
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        constexpr int envEnd = 49 - 3; // the 49th field, counted from the state
        if (rest.size() > envEnd && rest[envEnd].trimmed().toULongLong() == 0)
            return std::nullopt;
        return false;
    }
    qsizetype at = 0;
    while ((at = area.indexOf(entry, at)) >= 0) {
        if ((at == 0 || area[at - 1] == '\0') && (at + entry.size() == area.size() || area[at + entry.size()] == '\0'))
            return true;
        at += entry.size();
    }
    return false;
}

} // namespace

RunContainment::RunContainment(Options options, QString marker)
    : options_(std::move(options)), marker_(std::move(marker))
{
}

RunContainment::~RunContainment()
{
    if (ownCgroup_)
        ::rmdir(QFile::encodeName(cgroupDir_).constData()); // refused while something still lives in it
}

void RunContainment::place(qint32 pid)
{
    std::lock_guard lock(mutex_);
    leader_ = pid;
    leaderFd_ = pidfdOpen(pid); // our child, not yet reaped: the pid is still its own
    if (const auto e = readEntry(options_.procRoot, pid))
        leaderTicks_ = e->startTicks;
    for (Kind k : options_.kinds) {
        if ((k == Kind::userScope && placeInScope(pid)) || (k == Kind::childCgroup && placeInCgroup(pid))) {
            kind_ = k;
            return;
        }
        if (k == Kind::processGroup)
            break;
    }
    kind_ = Kind::processGroup;
    placeInGroup(pid);
}

bool RunContainment::placeInScope(qint32 pid)
{
    // Without a unified hierarchy to see the scope in, the bus is not asked.
    const QString mount = unifiedMount(options_.procRoot);
    if (mount.isEmpty())
        return false;
    const QString service = QStringLiteral("org.freedesktop.systemd1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    qDBusRegisterMetaType<UnitProperty>();
    qDBusRegisterMetaType<UnitProperties>();
    qDBusRegisterMetaType<AuxUnit>();
    qDBusRegisterMetaType<QList<AuxUnit>>();
    const QString unit = QStringLiteral("ferrowick-run-%1.scope").arg(marker_);
    const UnitProperties properties{
        {QStringLiteral("PIDs"), QDBusVariant(QVariant::fromValue(QList<quint32>{quint32(pid)}))},
        {QStringLiteral("CollectMode"), QDBusVariant(QStringLiteral("inactive-or-failed"))},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                       QStringLiteral("StartTransientUnit"));
    call << unit << QStringLiteral("fail") << QVariant::fromValue(properties) << QVariant::fromValue(QList<AuxUnit>{});
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(std::chrono::milliseconds(scopeWait).count()));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // The start job moves the child; it waits before its exec until we know.
    const QString pidText = QString::number(pid);
    const auto until = std::chrono::steady_clock::now() + scopeWait;
    QString path;
    while ((path = cgroupOf(options_.procRoot, pidText)).section(u'/', -1) != unit) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    cgroupPath_ = path;
    cgroupDir_ = QDir::cleanPath(mount + path);
    events_.reset(
        ::open(QFile::encodeName(cgroupDir_ + QStringLiteral("/cgroup.events")).constData(), O_RDONLY | O_CLOEXEC));
    return true;
}

bool RunContainment::placeInCgroup(qint32 pid)
{
    const QString mount = unifiedMount(options_.procRoot);
    const QString own = cgroupOf(options_.procRoot, QStringLiteral("self"));
    if (mount.isEmpty() || own.isEmpty())
        return false;
    const QString path = QDir::cleanPath(own + QStringLiteral("/ferrowick-run-") + marker_);
    const QString dir = QDir::cleanPath(mount + path);
    if (::mkdir(QFile::encodeName(dir).constData(), 0755) != 0)
        return false;
    if (!writeText(dir + QStringLiteral("/cgroup.procs"), QByteArray::number(pid))) {
        ::rmdir(QFile::encodeName(dir).constData());
        return false;
    }
    cgroupPath_ = path;
    cgroupDir_ = dir;
    ownCgroup_ = true;
    events_.reset(::open(QFile::encodeName(dir + QStringLiteral("/cgroup.events")).constData(), O_RDONLY | O_CLOEXEC));
    return true;
}

void RunContainment::placeInGroup(qint32 pid)
{
    // Orphans of the run come to us, not to init, so they stay findable;
    // the reaper waits for them once they end.
    ChildReaper::adoptOrphans();
    // The shell itself is reaped by whoever spawned it.
    members_.insert(pid, {std::make_shared<UniqueFd>(pidfdOpen(pid)), leaderTicks_});
}

QList<qint32> RunContainment::cgroupProcesses() const
{
    QList<qint32> out;
    QList<QString> dirs{cgroupDir_};
    while (!dirs.isEmpty()) {
        const QString dir = dirs.takeFirst();
        for (const QByteArray &line : readAll(dir + QStringLiteral("/cgroup.procs")).split('\n'))
            if (const qint32 pid = line.toInt(); pid > 0)
                out.append(pid);
        for (const QString &sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            dirs.append(dir + u'/' + sub);
    }
    return out;
}

void RunContainment::signalCgroup(int signal)
{
    for (qint32 pid : cgroupProcesses()) {
        const UniqueFd fd = pidfdOpen(pid);
        // Pinned now: if the pid was given to another process after the
        // list was read, that process is in the run's cgroup only when a
        // member made it.
        if (fd && within(cgroupOf(options_.procRoot, QString::number(pid)), cgroupPath_))
            pidfdSignal(fd, signal);
    }
}

bool RunContainment::leaderHeld() const
{
    // Our child, running or a zombie, until someone reaps it.
    siginfo_t info{};
    return leaderFd_ && ::waitid(idtype_t(P_PIDFD), id_t(leaderFd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

void RunContainment::scanGroup()
{
    if (over_)
        return;
    const qint32 self = qint32(::getpid());
    QHash<qint32, Entry> table;
    for (const QString &name : QDir(options_.procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (ok)
            if (const auto e = readEntry(options_.procRoot, pid))
                table.insert(pid, *e);
    }
    // Members that ended leave (a zombie is left to whoever reaps it).
    for (auto it = members_.begin(); it != members_.end();) {
        const auto e = table.constFind(it.key());
        if (e != table.cend() && e->startTicks == it->startTicks && alive(e->state))
            ++it;
        else
            it = members_.erase(it);
    }
    // The group's number is the run's only while the leader, our unreaped
    // child, holds it: once reaped, the kernel may give the number to any new
    // group. Held after the table was read means held while it was read.
    const bool groupUsable = leaderHeld();
    const QByteArray markerEntry = (markerName() + u'=' + marker_).toLocal8Bit();
    bool undecided = false; // an orphan of ours whose marker could not be read yet
    for (bool grew = true; grew;) {
        grew = false;
        for (const Entry &e : std::as_const(table)) {
            if (members_.contains(e.pid) || e.pid == leader_ || !alive(e.state) || e.startTicks < leaderTicks_)
                continue;
            // A child of a member: the member was checked against this
            // table, and the child is no older than it.
            const auto parent = members_.constFind(e.ppid);
            const bool descends = parent != members_.cend() && e.startTicks >= parent->startTicks;
            // An orphan that came to us and carries the run's marker.
            std::optional<bool> marker = false;
            if (!descends && e.ppid == self)
                marker = carriesMarker(options_.procRoot, e.pid, markerEntry);
            undecided = undecided || !marker;
            const bool marked = marker.value_or(false);
            const bool grouped = !descends && !marked && groupUsable && e.group == leader_;
            if (!descends && !marked && !grouped)
                continue;
            // Pinned, then checked: the pid still names the process the scan
            // saw, and a parent that vouches for it is still the member, so
            // it was the member when the child's parent was read.
            auto fd = std::make_shared<UniqueFd>(pidfdOpen(e.pid));
            const std::optional<Entry> again = readEntry(options_.procRoot, e.pid);
            if (!*fd || !sameProcess(e, again))
                continue;
            if (descends) {
                const auto parentNow = readEntry(options_.procRoot, e.ppid);
                if (!parentNow || parentNow->startTicks != parent->startTicks)
                    continue;
            }
            members_.insert(e.pid, {fd, e.startTicks});
            grew = true;
        }
    }
    // The table is no snapshot: a process that forks and ends while /proc is
    // read leaves a child unseen (a shell that starts something in the
    // background and exits at once). That child is there for the next look,
    // as an orphan of ours or in the group: the run is over only when two
    // looks in a row find nothing and leave nothing undecided, and for good
    // then.
    // An orphan caught in an exec is looked at again later.
    if (!members_.isEmpty() || undecided) {
        emptyLooks_ = 0;
        return;
    }
    if (++emptyLooks_ == 1)
        scanGroup();
    else
        over_ = true;
}

bool RunContainment::holdsProcesses()
{
    std::lock_guard lock(mutex_);
    if (kind_ != Kind::processGroup) {
        if (over_)
            return false;
        for (const QByteArray &line : readAll(cgroupDir_ + QStringLiteral("/cgroup.events")).split('\n'))
            if (line.startsWith("populated ") && line.mid(10).trimmed() == "1")
                return true;
        // Empty for good (only a member could add to it): ours goes now,
        // not whenever this object does, and whatever is later made under
        // its name is not the run's.
        over_ = true;
        if (ownCgroup_ && ::rmdir(QFile::encodeName(cgroupDir_).constData()) == 0)
            ownCgroup_ = false;
        return false;
    }
    scanGroup();
    // No member seen, but not over: something of the run is there unseen.
    return !over_;
}

QList<qint32> RunContainment::processes()
{
    std::lock_guard lock(mutex_);
    if (kind_ != Kind::processGroup)
        return over_ ? QList<qint32>{} : cgroupProcesses();
    scanGroup();
    return members_.keys();
}

void RunContainment::terminate()
{
    std::lock_guard lock(mutex_);
    if (kind_ != Kind::processGroup) {
        if (!over_)
            signalCgroup(SIGTERM);
        return;
    }
    scanGroup();
    for (const Member &m : std::as_const(members_))
        pidfdSignal(*m.pidFd, SIGTERM);
}

void RunContainment::kill()
{
    std::lock_guard lock(mutex_);
    if (kind_ != Kind::processGroup) {
        if (!over_ && !writeText(cgroupDir_ + QStringLiteral("/cgroup.kill"), "1"))
            signalCgroup(SIGKILL);
        return;
    }
    QSet<qint32> killed;
    for (int round = 0; round < killRounds; ++round) {
        scanGroup();
        bool fresh = false;
        for (auto it = members_.cbegin(); it != members_.cend(); ++it)
            if (!killed.contains(it.key())) {
                pidfdSignal(*it->pidFd, SIGKILL);
                killed.insert(it.key());
                fresh = true;
            }
        if (!fresh)
            break;
    }
}

} // namespace Platform
