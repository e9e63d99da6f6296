/*
 * Turns the kernel's TCP socket dump and the descriptor links under a proc tree into byte totals
 * per process. A reading first dumps the IPv4 and then the IPv6 sockets over one netlink socket,
 * and next walks the proc tree to learn which pid holds which inode. The inode number is the key
 * that joins the two. The tracker then adds each socket's growth to its holder's total, and it is
 * the one part that keeps counters from one reading to the next. A dump that fails is dropped
 * whole, because a partial list would make the missing sockets look new at the following reading.
 */
#include "Platform/SocketTraffic.h"

#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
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
// The subtraction sets bits 0 to 12, and the mask then clears 0, 6, 10 and 12: 0x1fff becomes
// 0xbbe, which leaves states 1 to 5, 7 to 9 and 11.
constexpr quint32 wantedStates =
    (stateBit(13) - 1) & ~(stateBit(0) | stateBit(tcpTimeWait) | stateBit(tcpListen) | stateBit(tcpNewSynRecv));

constexpr qsizetype receiveBufferSize = 64 * 1024;     // dump datagrams are at most 32 KiB
constexpr qsizetype dumpByteLimit = 256 * 1024 * 1024; // a runaway dump is a failure

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice. A failed open may be passed in: a negative value is kept and
// never closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Copies the bytes out instead of casting the pointer, since the offset need not be aligned for T.
// There is no bounds check here: the caller must already know that offset + sizeof(T) lies within
// the view.
template <typename T> T readAt(QByteArrayView bytes, qsizetype offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// One inet_diag_msg with its attributes; nothing for a socket that has no
// inode, listens, or came without counters.
std::optional<SocketCounters> parseSocket(QByteArrayView payload)
{
    if (payload.size() < qsizetype(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto msg = readAt<inet_diag_msg>(payload, 0);
    // The request already leaves these sockets out, but parseDump takes any bytes, so the test is
    // made again here.
    if ((msg.idiag_family != AF_INET && msg.idiag_family != AF_INET6) || msg.idiag_inode == 0
        || msg.idiag_state == tcpListen)
        return std::nullopt;

    std::optional<quint64> received, acked;
    qsizetype at = NLMSG_ALIGN(sizeof(inet_diag_msg));
    while (at + qsizetype(sizeof(rtattr)) <= payload.size()) {
        const auto attr = readAt<rtattr>(payload, at);
        const qsizetype length = attr.rta_len;
        if (length < qsizetype(sizeof(rtattr)) || at + length > payload.size())
            break; // a broken attribute hides where the next one starts
        if (attr.rta_type == INET_DIAG_INFO) {
            const qsizetype data = at + RTA_LENGTH(0);
            const qsizetype size = length - RTA_LENGTH(0);
            // An older kernel sends a shorter tcp_info; take only what is there.
            constexpr qsizetype ackedAt = offsetof(tcp_info, tcpi_bytes_acked);
            constexpr qsizetype receivedAt = offsetof(tcp_info, tcpi_bytes_received);
            // Each counter has its own length test, so a structure that ends between the two
            // yields only one of them, and the socket is then dropped below.
            if (size >= ackedAt + 8)
                acked = readAt<quint64>(payload, data + ackedAt);
            if (size >= receivedAt + 8)
                received = readAt<quint64>(payload, data + receivedAt);
        }
        // Attributes start on 4-byte boundaries: one of length 6 is followed by the next at 8.
        at += RTA_ALIGN(length);
    }
    if (!received || !acked)
        return std::nullopt;
    return SocketCounters{msg.idiag_inode, *received, *acked};
}

// "socket:[12345]" -> 12345
std::optional<quint64> socketInode(const char *link, ssize_t length)
{
    static constexpr char prefix[] = "socket:[";
    constexpr ssize_t prefixLength = sizeof prefix - 1;
    // The prefix has 8 characters and the bracket is one more, so the accepted lengths of 10 to 29
    // leave room for 1 to 20 digits, as many as the largest 64-bit number has.
    if (length <= prefixLength + 1 || length > prefixLength + 21 || std::memcmp(link, prefix, prefixLength) != 0
        || link[length - 1] != ']')
        return std::nullopt;
    quint64 value = 0;
    for (ssize_t i = prefixLength; i < length - 1; ++i) {
        const char c = link[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so
        // far, a last digit 5 gives exactly the maximum and passes, while a 6 is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Accepts a name made of digits alone, so entries such as "self" are passed over. The range is
// tested after each digit, which keeps the 64-bit value far from overflow however long the name
// is. "0" is refused at the end.
std::optional<qint32> pidName(const char *name)
{
    if (!*name)
        return std::nullopt;
    qint64 value = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return value > 0 ? std::optional<qint32>(qint32(value)) : std::nullopt;
}

// Adds the socket inodes of one process's descriptor table; a socket already
// claimed by a lower pid stays with it.
void collectSockets(int procDir, qint32 pid, QHash<quint64, qint32> &pidByInode)
{
    char path[32];
    std::snprintf(path, sizeof path, "%d/fd", pid);
    const int dirFd = ::openat(procDir, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = ::fdopendir(dirFd);
    // The stream takes over the descriptor only on success. From then on closedir closes it, and
    // dirFd stays usable for readlinkat until that call.
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char link[64];
        const ssize_t n = ::readlinkat(dirFd, entry->d_name, link, sizeof link);
        // readlinkat writes no terminating null, so the length travels with the buffer. A result
        // that fills all 64 bytes may be cut short, and no socket link is that long.
        if (n <= 0 || n >= ssize_t(sizeof link))
            continue;
        // Processes come in ascending order: a shared socket stays with the first.
        if (const auto inode = socketInode(link, n); inode && !pidByInode.contains(*inode))
            pidByInode.insert(*inode, pid);
    }
    ::closedir(dir);
}

// Sends the request and collects the dump's sockets; nothing on any failure.
bool dumpFamily(int fd, int family, quint32 sequence, QByteArray &buffer, QList<SocketCounters> &out)
{
    const QByteArray request = dumpRequest(family, sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(request.size()))
        return false;
    qsizetype total = 0;
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        // With MSG_TRUNC the call returns the datagram's real length even when the buffer is
        // smaller, which is how the test below notices a cut one.
        const ssize_t n = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || n > buffer.size())
            return false; // an error, the time-out, or a datagram cut short
        if (from.nl_pid != 0)
            continue; // only the kernel answers
        total += n;
        if (total > dumpByteLimit)
            return false;
        const DumpParse part = parseDump(QByteArrayView(buffer.constData(), n), sequence);
        if (part.failed)
            return false;
        // Sockets of earlier datagrams stay in the list if a later one fails, so the caller must
        // discard the list on false.
        out.append(part.sockets);
        if (part.done)
            return true;
    }
}

} // namespace

DumpParse parseDump(QByteArrayView bytes, std::optional<quint32> sequence)
{
    DumpParse out;
    qsizetype at = 0;
    while (at + qsizetype(sizeof(nlmsghdr)) <= bytes.size()) {
        const auto header = readAt<nlmsghdr>(bytes, at);
        const qsizetype length = header.nlmsg_len;
        if (length < qsizetype(NLMSG_HDRLEN) || at + length > bytes.size())
            break; // the next message cannot be found
        const QByteArrayView payload = bytes.sliced(at + NLMSG_HDRLEN, length - NLMSG_HDRLEN);
        // Moves on before any of the skips below, so a skipped message cannot be read again. A
        // length of 21 advances by 24.
        at += NLMSG_ALIGN(length);
        if (sequence && header.nlmsg_seq != *sequence)
            continue;
        if (header.nlmsg_type == NLMSG_DONE) {
            out.done = true;
            break;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            // An error code of 0 is an acknowledgement; anything else ends the dump.
            if (payload.size() < qsizetype(sizeof(int)) || readAt<int>(payload, 0) != 0) {
                out.failed = true;
                break;
            }
            continue;
        }
        if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY)
            continue;
        if (auto socket = parseSocket(payload))
            out.sockets.append(*socket);
    }
    return out;
}

QByteArray dumpRequest(int family, quint32 sequence)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = wantedStates;
    // Extensions are asked for by bit, attribute number less one: INET_DIAG_INFO is 2, so the mask
    // is 2. Without it the records carry no tcp_info and parseSocket would drop them all.
    message.request.idiag_ext = quint8(1u << (INET_DIAG_INFO - 1));
    return QByteArray(reinterpret_cast<const char *>(&message), sizeof message);
}

std::optional<QList<SocketCounters>> readSockets()
{
    // Shared by all calls, so the two families get different numbers and parseDump can skip a
    // message left over from another dump.
    static std::atomic<quint32> nextSequence{1};
    Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.valid())
        return std::nullopt;
    // The limit applies to each wait for a datagram, not to the dump as a whole.
    const timeval patience{2, 0}; // a dump that stalls is a failure, never a hang
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    QByteArray buffer(receiveBufferSize, Qt::Uninitialized);
    QList<SocketCounters> sockets;
    for (const int family : {AF_INET, AF_INET6}) {
        if (!dumpFamily(fd.get(), family, nextSequence++, buffer, sockets))
            return std::nullopt;
    }
    return sockets;
}

Holders readHolders(const QString &procRoot, quint32 uid)
{
    Holders out;
    const Fd root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return out;
    // Listing through a duplicate keeps `root` usable for openat.
    DIR *dir = ::fdopendir(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        if (const auto pid = pidName(entry->d_name))
            out.livePids.append(*pid);
    }
    ::closedir(dir);
    // The order matters twice: the lowest pid claims a shared socket first, and Tracker::update
    // searches this list by bisection.
    std::sort(out.livePids.begin(), out.livePids.end());
    for (const qint32 pid : std::as_const(out.livePids)) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", pid);
        struct stat st;
        // A process that ended since the listing fails here and is skipped, though its pid stays
        // in livePids for this reading.
        if (::fstatat(root.get(), name, &st, 0) != 0 || st.st_uid != uid)
            continue;
        collectSockets(root.get(), pid, out.pidByInode);
    }
    return out;
}

QHash<qint32, Core::NetTop::Counter> Tracker::update(const QList<SocketCounters> &sockets, const Holders &holders)
{
    QHash<quint64, SocketCounters> seen;
    seen.reserve(sockets.size());
    for (const SocketCounters &now : sockets) {
        // If an inode appears twice in one reading, the first record counts and the later ones are
        // ignored.
        if (now.inode == 0 || seen.contains(now.inode))
            continue;
        // Recorded before the holder is looked up, so a socket without a known holder still gets a
        // baseline. If it stood at 1000 then and a process holds it at 1500, that process is given
        // 500.
        seen.insert(now.inode, now);
        quint64 in = now.bytesReceived;
        quint64 out = now.bytesAcked;
        if (const auto before = last_.constFind(now.inode); before != last_.cend()) {
            // Either counter falling voids both. A drop from 5000 to 300 adds 0, and a following
            // 700 adds 400.
            const bool wentBack = now.bytesReceived < before->bytesReceived || now.bytesAcked < before->bytesAcked;
            in = wentBack ? 0 : now.bytesReceived - before->bytesReceived;
            out = wentBack ? 0 : now.bytesAcked - before->bytesAcked;
        }
        const qint32 pid = holders.pidByInode.value(now.inode, 0);
        if (pid <= 0)
            continue;
        Core::NetTop::Counter &total = totals_[pid];
        total.bytesIn += in;
        total.bytesOut += out;
    }
    // Replacing the whole map forgets sockets absent from this reading, so it does not grow with
    // closed ones.
    last_ = std::move(seen);

    for (auto it = totals_.begin(); it != totals_.end();) {
        if (std::binary_search(holders.livePids.cbegin(), holders.livePids.cend(), it.key()))
            ++it;
        else
            it = totals_.erase(it);
    }
    return totals_;
}

void Tracker::reset()
{
    // With no earlier record, a socket that is still open counts in full at the next update, like
    // a new one.
    last_.clear();
    totals_.clear();
}

QHash<qint32, Core::NetTop::Counter> read(Tracker &tracker, const Roots &roots)
{
    const auto sockets = readSockets();
    if (!sockets)
        return {};
    // The holders are read after the dump. A socket closed in between has counters but no holder
    // and adds to no process; one opened in between has a holder but no counters and waits for the
    // next reading.
    return tracker.update(*sockets, readHolders(roots.procRoot, roots.uid));
}

} // namespace Platform::SocketTraffic
