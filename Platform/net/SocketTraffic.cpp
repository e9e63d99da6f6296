/*
 * Measures TCP traffic per process by comparing successive kernel dumps of socket byte counters.
 * One reading takes the notices of destroyed sockets, dumps the live ones, keeps one user's, finds
 * the processes holding those that moved, and hands it all to Tracker::update. The tracker carries
 * the state between readings: last counters and holders by inode, running totals by pid, and
 * vanished sockets by cookie. Finding holders means reading descriptor links under proc, so
 * findHolders tries the cheapest check first and walks all the user's processes last. Totals are
 * cumulative, so successive readings need the same Tracker.
 */
#include "Platform/net/SocketTraffic.h"

#include "Platform/base/UniqueFd.h"
#include "Platform/net/InetDiag.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform::SocketTraffic {

namespace {

// The kernel's TCP states (include/net/tcp_states.h). Listening sockets carry
// no traffic, and sockets waiting out TIME_WAIT or half-open requests have no
// inode, so none of these is asked for.
constexpr quint32 stateBit(int state) { return 1u << state; }
constexpr int tcpTimeWait = 6;
constexpr int tcpListen = 10;
constexpr int tcpNewSynRecv = 12;
// Bits 0 to 12 are 0x1FFF; taking away bits 0, 6, 10 and 12 (0x1441) leaves 0x0BBE.
constexpr quint32 wantedStates =
    (stateBit(13) - 1) & ~(stateBit(0) | stateBit(tcpTimeWait) | stateBit(tcpListen) | stateBit(tcpNewSynRecv));

constexpr qsizetype receiveBufferSize = 64 * 1024; // notification datagrams are at most 32 KiB

// The counters of one record; nothing for a listening socket or one that
// came without counters, nor for one without an inode unless it is a
// destroyed socket's notification (`closed`), which never has one.
std::optional<SocketCounters> counters(const InetDiag::Record &r, bool closed = false)
{
    // A destroyed socket is matched by its cookie instead of its inode, so a notification without
    // a cookie is of no use.
    if ((r.inode == 0 && !closed) || r.state == tcpListen || (closed && r.cookie == 0))
        return std::nullopt;
    // Missing counters are not read as 0: the tracker would store the 0 and count the socket's
    // whole total again at the next complete reading.
    if (!r.bytesReceived || !r.bytesAcked)
        return std::nullopt;
    return SocketCounters{r.inode, *r.bytesReceived, *r.bytesAcked, r.uid, r.cookie};
}

// "socket:[12345]" -> 12345
std::optional<quint64> socketInode(const char *link, ssize_t length)
{
    static constexpr char prefix[] = "socket:[";
    constexpr ssize_t prefixLength = sizeof prefix - 1;
    // 21 is the 20 digits of the largest quint64 plus the closing bracket. The lower bound asks
    // for at least one digit.
    if (length <= prefixLength + 1 || length > prefixLength + 21 || std::memcmp(link, prefix, prefixLength) != 0 ||
        link[length - 1] != ']')
        return std::nullopt;
    quint64 value = 0;
    for (ssize_t i = prefixLength; i < length - 1; ++i) {
        const char c = link[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, so value never wraps. The largest quint64 ends in 5: after
        // 1844674407370955161 a digit 5 still passes, while for 6 the limit drops to
        // 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A directory entry spelled as a decimal number: a pid, or a descriptor.
std::optional<qint32> decimalName(const char *name)
{
    if (!*name)
        return std::nullopt;
    qint64 value = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so value is at most 2147483647 before the next step and the
        // 64-bit arithmetic cannot overflow. "2147483648" is refused.
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return qint32(value);
}

// Adds the sockets of one process's descriptor table; a socket already
// claimed by a lower pid stays with it.
void collectSockets(int procDir, qint32 pid, QHash<quint64, SocketHolder> &byInode)
{
    char path[32];
    std::snprintf(path, sizeof path, "%d/fd", pid);
    const int dirFd = ::openat(procDir, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    // From here the DIR owns dirFd, and closedir closes both.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const auto fd = decimalName(entry->d_name);
        if (!fd)
            continue;
        char link[64];
        const ssize_t n = ::readlinkat(dirFd, entry->d_name, link, sizeof link);
        // A target that fills the buffer may be cut off, so it is not parsed.
        if (n <= 0 || n >= ssize_t(sizeof link))
            continue;
        // Processes come in ascending order: a shared socket stays with the first.
        if (const auto inode = socketInode(link, n); inode && !byInode.contains(*inode))
            byInode.insert(*inode, SocketHolder{pid, *fd});
    }
    ::closedir(dir);
}

QList<qint32> pidsIn(int procDir)
{
    QList<qint32> pids;
    // A negative descriptor gives an empty list, so listPids can pass on the outcome of its open
    // unchecked.
    if (procDir < 0)
        return pids;
    // Listing through a duplicate keeps procDir usable for openat.
    DIR *dir = ::fdopendir(::fcntl(procDir, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return pids;
    while (const dirent *entry = ::readdir(dir)) {
        if (const auto pid = decimalName(entry->d_name); pid && *pid > 0)
            pids.append(*pid);
    }
    ::closedir(dir);
    // The ascending order is relied on elsewhere: the binary searches in findHolders and
    // Tracker::update need it, and it makes the lowest pid the holder of a shared socket.
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Also false for a process that has ended, since the stat then fails.
bool ownedBy(int procDir, qint32 pid, quint32 uid)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", pid);
    struct stat st;
    return ::fstatat(procDir, name, &st, 0) == 0 && st.st_uid == uid;
}

// The first pid in the list to hold a socket keeps it, so pids must be ascending. Ownership is
// tested before a process's fd folder is opened.
QHash<quint64, SocketHolder> walkHolders(int procDir, quint32 uid, const QList<qint32> &pids)
{
    QHash<quint64, SocketHolder> byInode;
    for (const qint32 pid : pids) {
        if (ownedBy(procDir, pid, uid))
            collectSockets(procDir, pid, byInode);
    }
    return byInode;
}

// Whether descriptor `fd` in an open <pid>/fd folder is the socket `inode`.
bool holdsAt(int fdDir, qint32 fd, quint64 inode)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", fd);
    char link[64];
    const ssize_t n = ::readlinkat(fdDir, name, link, sizeof link);
    if (n <= 0 || n >= ssize_t(sizeof link))
        return false;
    // Compares the inode, not just whether the descriptor exists: a number is reused after a close
    // and may now stand for another socket.
    const auto found = socketInode(link, n);
    return found && *found == inode;
}

// The <pid>/fd folders of the user's processes, each opened once.
class FdFolders {
public:
    // procDir is borrowed: it is not closed here and must stay open for as long as of() is called.
    FdFolders(int procDir, quint32 uid) : procDir_(procDir), uid_(uid) {}
    ~FdFolders()
    {
        for (const int fd : std::as_const(open_)) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // A copy would hold the same descriptors and close them a second time.
    FdFolders(const FdFolders &) = delete;
    FdFolders &operator=(const FdFolders &) = delete;

    // -1 for a process that is gone or another user's.
    int of(qint32 pid)
    {
        if (const auto it = open_.constFind(pid); it != open_.cend())
            return *it;
        int fd = -1;
        if (ownedBy(procDir_, pid, uid_)) {
            char path[32];
            std::snprintf(path, sizeof path, "%d/fd", pid);
            fd = ::openat(procDir_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        // Failures are stored too, so a process that is gone costs one attempt however many
        // sockets ask for it. The destructor passes over these -1 entries.
        open_.insert(pid, fd);
        return fd;
    }

private:
    int procDir_;
    quint32 uid_;
    QHash<qint32, int> open_;
};

// Confirms where the tracker last found each moved socket; a socket the
// last walk found in none of the user's processes is not looked for again.
// False when any of them has to be looked for anew.
bool confirmKnown(int procDir, quint32 uid, const QHash<quint64, SocketHolder> &known, const QList<quint64> &moved,
                  QHash<quint64, SocketHolder> &byInode)
{
    FdFolders folders(procDir, uid);
    for (const quint64 inode : moved) {
        const auto holder = known.constFind(inode);
        // A socket not known from an earlier reading has no place to check, so a search is needed.
        if (holder == known.cend())
            return false;
        if (holder->pid <= 0)
            continue;
        const int fdDir = folders.of(holder->pid);
        if (fdDir < 0 || !holdsAt(fdDir, holder->fd, inode))
            return false;
        // Entries confirmed before a later failure stay in byInode; findHolders replaces the whole
        // map when this function returns false.
        byInode.insert(inode, *holder);
    }
    return true;
}

// Sends the request and collects the dump's sockets; false on any failure.
bool dump(int fd, const QByteArray &request, quint32 sequence, QList<SocketCounters> &out)
{
    const auto records = InetDiag::dump(fd, request, sequence);
    if (!records)
        return false;
    // Reached just after the complete dump has succeeded, so a failed one adds nothing to out.
    for (const InetDiag::Record &r : *records)
        if (const auto c = counters(r))
            out.append(*c);
    return true;
}

} // namespace

DumpParse parseDump(QByteArrayView bytes, std::optional<quint32> sequence)
{
    const InetDiag::Parse parse = InetDiag::parseMessages(bytes, sequence);
    DumpParse out;
    out.done = parse.done;
    out.failed = parse.failed;
    for (const InetDiag::Record &r : parse.records)
        if (const auto c = counters(r))
            out.sockets.append(*c);
    return out;
}

// Uses the same filter as the live dump, but with closed set, so records without an inode pass as
// long as they have a cookie.
QList<SocketCounters> parseClosed(QByteArrayView bytes)
{
    QList<SocketCounters> out;
    for (const InetDiag::Record &r : InetDiag::parseNotifications(bytes))
        if (const auto c = counters(r, true))
            out.append(*c);
    return out;
}

// The true asks for the TCP counters; without them counters() would drop every record. The
// sequence must be the one later given to dump.
QByteArray dumpRequest(int family, quint32 sequence) { return InetDiag::request(family, wantedStates, true, sequence); }

QByteArray bothFamiliesRequest(quint32 sequence) { return InetDiag::bothFamiliesRequest(wantedStates, true, sequence); }

std::optional<QList<SocketCounters>> readSockets()
{
    const UniqueFd fd = InetDiag::openSocket();
    if (!fd.valid())
        return std::nullopt;
    QList<SocketCounters> sockets;
    // One pass over the kernel's table for both families costs half of two.
    const quint32 both = InetDiag::nextSequence();
    if (dump(fd.get(), bothFamiliesRequest(both), both, sockets))
        return sockets;
    // The combined request failed, so each family is asked for on the same socket, under a
    // sequence number of its own.
    sockets.clear();
    for (const int family : {AF_INET, AF_INET6}) {
        const quint32 sequence = InetDiag::nextSequence();
        // One failed family fails the whole reading. With half a list the tracker would take the
        // missing sockets for destroyed, forget their counters and later count their full totals
        // again.
        if (!dump(fd.get(), dumpRequest(family, sequence), sequence, sockets))
            return std::nullopt;
    }
    return sockets;
}

QList<qint32> listPids(const QString &procRoot)
{
    const UniqueFd root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return pidsIn(root.get());
}

Holders readHolders(const QString &procRoot, quint32 uid)
{
    const UniqueFd root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return {};
    Holders out;
    out.livePids = pidsIn(root.get());
    // Looks through all live processes without using earlier findings, unlike findHolders.
    out.byInode = walkHolders(root.get(), uid, out.livePids);
    return out;
}

bool stillHolds(const QString &procRoot, const SocketHolder &holder, quint64 inode)
{
    // arg applies to the literal alone, since the call binds tighter than +, so a percent sign in
    // procRoot is left as it is.
    const UniqueFd fdDir(::open(QFile::encodeName(procRoot + QStringLiteral("/%1/fd").arg(holder.pid)).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fdDir.valid() && holdsAt(fdDir.get(), holder.fd, inode);
}

// Bytes since the previous reading: 1000 received before and 1500 now give 500. A socket not seen
// before counts with its full totals.
Core::NetTop::Counter Tracker::growth(const SocketCounters &now) const
{
    const auto before = last_.constFind(now.inode);
    if (before == last_.cend())
        return {now.bytesReceived, now.bytesAcked};
    // A counter that went down cannot be growth, and the unsigned subtraction would wrap to a huge
    // number. One falling counter discards both.
    if (now.bytesReceived < before->bytesReceived || now.bytesAcked < before->bytesAcked)
        return {};
    return {now.bytesReceived - before->bytesReceived, now.bytesAcked - before->bytesAcked};
}

// Picks the sockets whose holder matters for this reading. It compares with last_, so it has to
// run before update replaces that.
QList<quint64> Tracker::movedSockets(const QList<SocketCounters> &sockets) const
{
    QList<quint64> moved;
    for (const SocketCounters &now : sockets) {
        const Core::NetTop::Counter g = growth(now);
        if (now.inode != 0 && (g.bytesIn > 0 || g.bytesOut > 0))
            moved.append(now.inode);
    }
    return moved;
}

void Tracker::add(qint32 pid, const Core::NetTop::Counter &g)
{
    Core::NetTop::Counter &total = totals_[pid];
    total.bytesIn += g.bytesIn;
    total.bytesOut += g.bytesOut;
}

void Tracker::addClosed(const SocketCounters &final)
{
    const auto closing = closing_.constFind(final.cookie);
    if (closing == closing_.cend())
        return; // never seen, or counted already
    const SocketCounters &last = closing->last;
    // Adds what was sent between the last dump and the end: 1000 bytes at the last reading and
    // 1300 in the notification add 300. Without a known holder the bytes are credited to nobody.
    if (closing->holder.pid > 0 && final.bytesReceived >= last.bytesReceived && final.bytesAcked >= last.bytesAcked)
        add(closing->holder.pid, {final.bytesReceived - last.bytesReceived, final.bytesAcked - last.bytesAcked});
    // Removing the entry keeps a second notification with the same cookie from being counted
    // again. last refers into this entry, so the erase comes after its last use.
    closing_.erase(closing);
}

QHash<qint32, Core::NetTop::Counter> Tracker::update(const QList<SocketCounters> &sockets, const Holders &holders,
                                                     const QList<SocketCounters> &closed)
{
    // A socket destroyed since the previous reading is missing from this
    // dump; until its notification comes it is remembered by cookie.
    QSet<quint64> listed;
    listed.reserve(sockets.size());
    for (const SocketCounters &now : sockets)
        listed.insert(now.inode);
    // Ages the waiting sockets before new ones join below, so a new entry does not lose a reading
    // at once. One whose notification does not come in time is dropped.
    for (auto it = closing_.begin(); it != closing_.end();) {
        if (--it->readingsLeft <= 0)
            it = closing_.erase(it);
        else
            ++it;
    }
    for (const SocketCounters &before : std::as_const(last_)) {
        // Without a cookie no notification could be matched. known_ still describes the previous
        // reading here, so it gives the holder the socket had when last seen.
        if (before.cookie != 0 && !listed.contains(before.inode))
            closing_.insert(before.cookie, Closing{before, known_.value(before.inode)});
    }
    // Has to follow the loop above: a notification that came with this reading finds its socket in
    // closing_ just because it was put there a moment ago.
    for (const SocketCounters &final : closed)
        addClosed(final);

    QHash<quint64, SocketCounters> seen;
    QHash<quint64, SocketHolder> known;
    seen.reserve(sockets.size());
    for (const SocketCounters &now : sockets) {
        // An inode listed twice counts once.
        if (now.inode == 0 || seen.contains(now.inode))
            continue;
        // Measured against last_, which stays as it was until the loop is over.
        const Core::NetTop::Counter g = growth(now);
        seen.insert(now.inode, now);
        SocketHolder holder = holders.byInode.value(now.inode);
        if (holder.pid > 0) {
            add(holder.pid, g);
        } else if (holders.walked) {
            holder = SocketHolder{}; // held by none of the user's processes
        } else {
            // The lookup was partial and did not find this socket, so its earlier holder is
            // carried over and no bytes are credited. -1 stands for a socket nobody has looked up
            // yet.
            holder = known_.value(now.inode, SocketHolder{-1, -1});
        }
        // Pid 0 is remembered, which spares sockets outside the user's processes another search.
        // -1 is not, so such a socket is looked for once it moves.
        if (holder.pid >= 0)
            known.insert(now.inode, holder);
    }
    // Replacing both maps whole forgets the sockets missing from this dump; those with a cookie
    // live on in closing_.
    last_ = std::move(seen);
    known_ = std::move(known);

    // Drops the totals of ended processes, including bytes added to them above, so a reused pid
    // seen after such a reading starts from nothing. livePids must be sorted for the search; an
    // empty list clears all totals.
    for (auto it = totals_.begin(); it != totals_.end();) {
        if (std::binary_search(holders.livePids.cbegin(), holders.livePids.cend(), it.key()))
            ++it;
        else
            it = totals_.erase(it);
    }
    return totals_;
}

// With last_ empty, the next reading counts each socket's full counters as growth.
void Tracker::reset()
{
    last_.clear();
    totals_.clear();
    known_.clear();
    closing_.clear();
}

ClosedSockets::ClosedSockets()
{
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG));
    if (!fd.valid())
        return;
    // A port of its own: the kernel's multicasts skip a socket on port 0.
    sockaddr_nl self{};
    // nl_pid stays 0 in the bind call, which asks the kernel to assign a port number.
    self.nl_family = AF_NETLINK;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&self), sizeof self) != 0)
        return;
    // Both families or none: if one membership is refused, the constructor returns before fd_ is
    // set.
    for (const int group : {SKNLGRP_INET_TCP_DESTROY, SKNLGRP_INET6_TCP_DESTROY}) {
        if (::setsockopt(fd.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0)
            return;
    }
    // Every user's sockets are announced: room for a few seconds of a busy machine.
    const int room = 4 * 1024 * 1024;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    // Set as the last step, so a socket that is only half set up never reaches take(). From here
    // the destructor has to close it.
    fd_ = fd.release();
}

ClosedSockets::~ClosedSockets()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Empties the socket's queue without blocking and gives the final counters of the sockets
// destroyed since the last call. Without a working socket the result is empty, and the tracker
// then misses just the last bytes of closed sockets.
QList<SocketCounters> ClosedSockets::take()
{
    QList<SocketCounters> out;
    if (fd_ < 0)
        return out;
    QByteArray buffer(receiveBufferSize, Qt::Uninitialized);
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0 && (errno == EINTR || errno == ENOBUFS))
            continue; // ENOBUFS: some were dropped; the rest still count
        // With the two errors above handled, this is normally the empty queue reported as EAGAIN,
        // the regular way out of the loop.
        if (n <= 0)
            return out;
        // Netlink port 0 is the kernel; messages from other senders are ignored.
        if (from.nl_pid == 0)
            out.append(parseClosed(QByteArrayView(buffer.constData(), n)));
    }
}

Holders findHolders(const QString &procRoot, quint32 uid, const QHash<quint64, SocketHolder> &known,
                    const QList<quint64> &moved)
{
    const UniqueFd root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Holders holders;
    // Tells update that a socket missing from byInode may still have a holder, so the earlier one
    // is kept.
    holders.walked = false;
    if (!root.valid())
        return holders;
    // Filled before any of the later returns, because update drops the totals of pids missing from
    // it.
    holders.livePids = pidsIn(root.get());
    // Also succeeds when nothing moved, so an idle reading opens no fd folder.
    if (confirmKnown(root.get(), uid, known, moved, holders.byInode))
        return holders;

    // A new socket usually belongs to a process that had sockets before.
    QList<qint32> earlier;
    for (const SocketHolder &h : known) {
        if (h.pid > 0 && std::binary_search(holders.livePids.cbegin(), holders.livePids.cend(), h.pid))
            earlier.append(h.pid);
    }
    // known is in hash order and names a pid once per socket it holds. walkHolders needs ascending
    // pids, and repeats would walk the same table again.
    std::sort(earlier.begin(), earlier.end());
    earlier.erase(std::unique(earlier.begin(), earlier.end()), earlier.end());
    holders.byInode = walkHolders(root.get(), uid, earlier);
    const bool allFound = std::all_of(moved.cbegin(), moved.cend(), [&](quint64 inode) {
        const auto h = known.constFind(inode);
        // Pid 0 marks a socket that a full walk found in none of the user's processes. Counting it
        // as settled avoids a full walk each time it moves.
        return holders.byInode.contains(inode) || (h != known.cend() && h->pid == 0);
    });
    if (allFound)
        return holders;

    holders.byInode = walkHolders(root.get(), uid, holders.livePids);
    // Lets update record pid 0 for the sockets that even this walk did not find.
    holders.walked = true;
    return holders;
}

QHash<qint32, Core::NetTop::Counter> read(Tracker &tracker, const Roots &roots, ClosedSockets *closed)
{
    // Taken before the dump, so the sockets announced here are already missing from it. In the
    // other order, one destroyed in between would still be listed, and its notification would find
    // no entry in closing_ and be lost.
    const QList<SocketCounters> ended = closed ? closed->take() : QList<SocketCounters>{};
    const auto all = readSockets();
    // The tracker is left untouched, so the next successful reading measures from the last good
    // one.
    if (!all)
        return {};
    QList<SocketCounters> sockets;
    sockets.reserve(all->size());
    for (const SocketCounters &s : *all) {
        // The holder search covers one user's processes, so other users' moving sockets would
        // force full walks in vain. ended needs no such filter: addClosed ignores cookies it is
        // not waiting for.
        if (s.uid == roots.uid)
            sockets.append(s);
    }
    // The arguments are worked out before update runs, so movedSockets still compares with the
    // previous reading.
    return tracker.update(
        sockets, findHolders(roots.procRoot, roots.uid, tracker.knownHolders(), tracker.movedSockets(sockets)), ended);
}

} // namespace Platform::SocketTraffic
