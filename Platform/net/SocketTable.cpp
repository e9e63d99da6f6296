/*
 * Reads the kernel's TCP sockets and ties them to the processes whose descriptor tables hold them.
 * Socket records come from one InetDiag dump per address family; for listeners, a family whose
 * dump fails is read from the proc text table instead. Separately, walkFdDirectory turns a
 * process's fd directory into a descriptor count and a list of socket inodes. The inode is the key
 * that joins the two halves in attachOwners and sumTraffic. Nothing is kept between calls, and the
 * halves are read at slightly different moments, so a socket seen in just one of them drops out of
 * the join.
 */
#include "Platform/net/SocketTable.h"

#include "Platform/base/Numbers.h"
#include "Platform/base/UniqueFd.h"
#include "Platform/files/WholeFile.h"
#include "Platform/net/InetDiag.h"

#include <QFile>
#include <QSet>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Platform::SocketTable {

namespace {

constexpr quint8 tcpListen = 10; // TCP_LISTEN in the kernel's state numbering
constexpr qsizetype procNetByteLimit = 64 * 1024 * 1024;

QString addressText(quint8 family, const std::array<quint8, 16> &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(family == AF_INET6 ? AF_INET6 : AF_INET, address.data(), text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

bool isIPv4Loopback(const quint8 *fourBytes)
{
    return fourBytes[0] == 127 && fourBytes[1] == 0 && fourBytes[2] == 0 && fourBytes[3] == 1;
}

// Fills the derived flags. An AF_INET6 socket is an IPv6 socket when it takes
// no IPv4 connections: v6-only, or bound to a plain IPv6 address (which can
// never receive IPv4). A dual-stack socket on "::" or on a v4-mapped address
// counts as IPv4, and its IPv4 address sits in the last four bytes.
void classify(ListeningSocket &socket, const std::array<quint8, 16> &a)
{
    if (!socket.familyV6) {
        socket.ipv6 = false;
        socket.loopbackOnly = isIPv4Loopback(a.data());
        return;
    }
    const bool unspecified = std::all_of(a.begin(), a.end(), [](quint8 b) { return b == 0; });
    const bool mapped =
        std::all_of(a.begin(), a.begin() + 10, [](quint8 b) { return b == 0; }) && a[10] == 0xff && a[11] == 0xff;
    // An unset v6Only counts as false, so "::" from the text table is classed as dual-stack. "::1"
    // is IPv6 whatever the flag says, being neither all zero nor mapped.
    socket.ipv6 = socket.v6Only.value_or(false) || (!unspecified && !mapped);
    if (socket.ipv6) {
        static constexpr std::array<quint8, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        socket.loopbackOnly = a == loopback;
    } else {
        socket.loopbackOnly = isIPv4Loopback(a.data() + 12);
    }
}

std::optional<quint64> parseUnsigned(QByteArrayView text, int base) { return parseNumber<quint64>(text, base); }

// "0100007F:0BB8" (words in host byte order) into address bytes and port.
bool parseProcAddress(QByteArrayView field, bool v6, std::array<quint8, 16> &address, quint16 &port)
{
    const qsizetype colon = field.indexOf(':');
    // Eight digits per 32-bit word: one word for IPv4, four for IPv6. The length test that follows
    // keeps the slices below inside the field.
    const qsizetype hexDigits = v6 ? 32 : 8;
    if (colon != hexDigits || field.size() - colon - 1 != 4)
        return false;
    for (int word = 0; word < hexDigits / 8; ++word) {
        const auto value = parseUnsigned(field.sliced(word * 8, 8), 16);
        if (!value)
            return false;
        const auto host = static_cast<quint32>(*value);
        // Copying the value's bytes as they lie in memory restores network order. On a
        // little-endian machine 0100007F is stored as 7F 00 00 01, which is 127.0.0.1.
        std::memcpy(address.data() + word * 4, &host, 4);
    }
    // The port is printed as an ordinary number and needs no reordering: 0BB8 is 3000.
    const auto p = parseUnsigned(field.sliced(colon + 1), 16);
    if (!p)
        return false;
    port = static_cast<quint16>(*p);
    return true;
}

// Splits on runs of blanks, so column padding yields no empty fields. The views point into the
// text behind line and must not outlive it.
QList<QByteArrayView> fields(QByteArrayView line)
{
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.append(line.sliced(start, i - start));
    }
    return out;
}

// A directory's st_size means a descriptor count just on proc; elsewhere it is an unrelated size.
// A failed fstatfs counts as not proc, which leads to counting entries.
bool isProcFileSystem(int dirFd)
{
    struct statfs fs;
    return ::fstatfs(dirFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// "socket:[12345]" -> 12345
std::optional<quint64> socketInode(const char *link, ssize_t length)
{
    static constexpr char prefix[] = "socket:[";
    constexpr ssize_t prefixLength = sizeof prefix - 1;
    // readlinkat adds no terminating null, so the checks go by length. The prefix has 8
    // characters, so a length of 9 or less, such as "socket:[]", has no digit between the
    // brackets.
    if (length <= prefixLength + 1 || std::memcmp(link, prefix, prefixLength) != 0 || link[length - 1] != ']')
        return std::nullopt;
    // "socket:[12345]" has 14 characters: 14 - 8 - 1 leaves the 5 digits.
    const QByteArrayView digits(link + prefixLength, length - prefixLength - 1);
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    return parseUnsigned(digits, 10);
}

// count covers descriptors of all kinds, inodes just the sockets among them, so the two normally
// differ.
struct FdWalk {
    qint32 count = 0;
    QList<quint64> inodes;
};

// Walks one open fd directory; the count is the st_size of a proc directory
// when it has one, else the number of entries.
std::optional<FdWalk> walkFdDirectory(int procDir, const QByteArray &pid, bool procFs)
{
    const QByteArray path = pid + "/fd";
    const int dirFd = ::openat(procDir, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return std::nullopt;
    // On success the DIR takes over dirFd and closedir closes it; the explicit close is for the
    // failure path alone.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return std::nullopt;
    }
    struct stat st;
    // Read while dirFd is still open, since closedir ends it. Without a usable size the entries
    // counted in the loop are taken.
    const bool sized = procFs && ::fstat(dirFd, &st) == 0 && st.st_size > 0;
    QList<std::pair<int, quint64>> sockets;
    qint32 entries = 0;
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips "." and "..", which are not descriptors.
        if (name[0] < '0' || name[0] > '9')
            continue;
        ++entries;
        char link[64];
        const ssize_t n = ::readlinkat(dirFd, name, link, sizeof link);
        // A result that fills the buffer may be a cut-off target, so it is not parsed. The
        // descriptor has already been counted; it just adds no inode.
        if (n <= 0 || n >= ssize_t(sizeof link))
            continue;
        if (const auto inode = socketInode(link, n))
            sockets.append({std::atoi(name), *inode});
    }
    ::closedir(dir);
    // readdir promises no order. The pairs sort by descriptor number first, as numbers, so 9 comes
    // before 10.
    std::sort(sockets.begin(), sockets.end());
    FdWalk walk;
    walk.count = sized ? qint32(std::min<off_t>(st.st_size, INT32_MAX)) : entries;
    walk.inodes.reserve(sockets.size());
    for (const auto &s : sockets)
        walk.inodes.append(s.second);
    return walk;
}

UniqueFd openDirectory(const QString &path)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Keeps entries such as "self" and "net" out of the process walk. Digits alone do not prove a
// usable pid: the caller still checks range and zero.
bool isPidName(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

} // namespace

namespace {

// Positional initialisation: the order must follow the fields of DiagSocket. The last two have the
// same type there, so swapping them would not be a type error.
DiagSocket diagSocket(const InetDiag::Record &r)
{
    return {r.family, r.state, r.port, r.address, r.uid, r.inode, r.v6Only, r.bytesReceived, r.bytesAcked};
}

} // namespace

// Records are converted even when the parse failed, so sockets can be filled while failed is set.
DiagParse parseDiagMessages(QByteArrayView bytes, std::optional<quint32> sequence)
{
    const InetDiag::Parse parse = InetDiag::parseMessages(bytes, sequence);
    DiagParse out;
    out.done = parse.done;
    out.failed = parse.failed;
    out.sockets.reserve(parse.records.size());
    for (const InetDiag::Record &r : parse.records)
        out.sockets.append(diagSocket(r));
    return out;
}

ListeningSocket listeningSocket(const DiagSocket &d)
{
    ListeningSocket s;
    s.port = d.port;
    s.address = addressText(d.family, d.address);
    s.familyV6 = d.family == AF_INET6;
    if (s.familyV6)
        s.v6Only = d.v6Only;
    s.uid = d.uid;
    s.inode = d.inode;
    // Runs last because it reads familyV6 and v6Only, both set above.
    classify(s, d.address);
    return s;
}

// Missing counters become 0, so a record without them looks like a connection that has moved no
// bytes.
ConnectionCounters connectionCounters(const DiagSocket &d)
{
    return {d.inode, d.uid, d.bytesReceived.value_or(0), d.bytesAcked.value_or(0)};
}

QList<ListeningSocket> parseProcNetTcp(QByteArrayView text, bool v6)
{
    QList<ListeningSocket> out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // A last line without a newline still counts: end becomes the text size, and start then
        // passes it and ends the loop.
        if (end < 0)
            end = text.size();
        const QList<QByteArrayView> f = fields(text.sliced(start, end - start));
        // Advances before the checks below, whose continue would otherwise repeat the same line
        // for ever. The heading drops out because its first field has no colon, and state 0A is
        // 10, tcpListen.
        start = end + 1;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (f.size() < 10 || !f[0].endsWith(':') || f[3] != "0A")
            continue;
        std::array<quint8, 16> address{};
        quint16 port = 0;
        const auto uid = parseUnsigned(f[7], 10);
        const auto inode = parseUnsigned(f[9], 10);
        // The uid is range-checked here because it is narrowed to 32 bits below.
        if (!parseProcAddress(f[1], v6, address, port) || !uid || !inode || *uid > UINT32_MAX || port == 0)
            continue;
        ListeningSocket s;
        s.port = port;
        s.address = addressText(v6 ? AF_INET6 : AF_INET, address);
        s.familyV6 = v6;
        s.uid = static_cast<quint32>(*uid);
        s.inode = *inode;
        classify(s, address);
        out.append(s);
    }
    return out;
}

QList<ListeningSocket> listeningFromProcNet(const QString &procRoot, bool v6)
{
    const auto text =
        WholeFile::read(procRoot + (v6 ? QStringLiteral("/net/tcp6") : QStringLiteral("/net/tcp")), procNetByteLimit);
    return text ? parseProcNetTcp(*text, v6) : QList<ListeningSocket>{};
}

// An unset result means the dump failed; an empty list means there are no such sockets. listening
// relies on the difference to decide on its fallback.
std::optional<QList<DiagSocket>> dumpTcp(int family, quint32 stateMask, bool withInfo)
{
    const UniqueFd fd = InetDiag::openSocket();
    if (!fd.valid())
        return std::nullopt;
    // The same number goes into the request and into dump, so that replies can be matched to this
    // request.
    const quint32 sequence = InetDiag::nextSequence();
    const auto records = InetDiag::dump(fd.get(), InetDiag::request(family, stateMask, withInfo, sequence), sequence);
    if (!records)
        return std::nullopt;
    QList<DiagSocket> sockets;
    sockets.reserve(records->size());
    for (const InetDiag::Record &r : *records)
        sockets.append(diagSocket(r));
    return sockets;
}

QList<ListeningSocket> listening(const QString &procRoot)
{
    QList<ListeningSocket> out;
    for (const int family : {AF_INET, AF_INET6}) {
        // The mask is 1 << 10 = 0x400. A failed dump sends just this family to the text table; the
        // other keeps its netlink result.
        const auto dump = dumpTcp(family, 1u << tcpListen, false);
        if (dump) {
            for (const DiagSocket &d : *dump)
                if (d.state == tcpListen && d.port != 0)
                    out.append(listeningSocket(d));
            continue;
        }
        out.append(listeningFromProcNet(procRoot, family == AF_INET6));
    }
    return out;
}

QList<ConnectionCounters> connections()
{
    QList<ConnectionCounters> out;
    // Bits 0 to 11 without bit 10: 0xFFF & ~0x400 = 0xBFF.
    const quint32 allButListen = ((1u << 12) - 1) & ~(1u << tcpListen);
    for (const int family : {AF_INET, AF_INET6}) {
        const auto dump = dumpTcp(family, allButListen, true);
        if (!dump)
            continue;
        // Inode 0 is left out because it cannot be matched with a descriptor link.
        for (const DiagSocket &d : *dump)
            if (d.state != tcpListen && d.inode != 0)
                out.append(connectionCounters(d));
    }
    return out;
}

qint32 descriptorCount(const QString &procRoot, qint32 pid)
{
    const UniqueFd fd = openDirectory(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd"));
    if (!fd.valid())
        return 0;
    struct stat st;
    if (isProcFileSystem(fd.get()) && ::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        return qint32(std::min<off_t>(st.st_size, INT32_MAX));
    // The size gave no answer, so the entries are counted. walkFdDirectory opens "<pid>/fd"
    // relative to the proc root, hence the second directory; false keeps it from trying the size
    // again.
    const UniqueFd root = openDirectory(procRoot);
    if (!root.valid())
        return 0;
    const auto walk = walkFdDirectory(root.get(), QByteArray::number(pid), false);
    return walk ? walk->count : 0;
}

QList<qint32> descriptorCounts(const QString &procRoot, const QList<qint32> &pids)
{
    // Starts with a 0 for each pid, so an unreadable process keeps its place and the results stay
    // aligned with pids.
    QList<qint32> counts(pids.size(), 0);
    const UniqueFd root = openDirectory(procRoot);
    if (!root.valid())
        return counts;
    const bool procFs = isProcFileSystem(root.get());
    char path[32];
    for (qsizetype i = 0; i < pids.size(); ++i) {
        // A qint32 takes at most 11 characters, so 16 suffice. to_chars writes no terminator; the
        // four bytes copied next are "/fd" with its null, giving "1234/fd" for 1234.
        const auto [end, ec] = std::to_chars(path, path + 16, pids[i]);
        std::memcpy(end, "/fd", 4);
        struct stat st;
        if (procFs && ::fstatat(root.get(), path, &st, 0) == 0 && st.st_size > 0) {
            counts[i] = qint32(std::min<off_t>(st.st_size, INT32_MAX));
            continue;
        }
        if (const auto walk = walkFdDirectory(root.get(), QByteArray::number(pids[i]), false))
            counts[i] = walk->count;
    }
    return counts;
}

QList<quint64> socketInodes(const QString &procRoot, qint32 pid)
{
    const UniqueFd root = openDirectory(procRoot);
    if (!root.valid())
        return {};
    // The count is not used here, so false skips the size lookup.
    const auto walk = walkFdDirectory(root.get(), QByteArray::number(pid), false);
    return walk ? walk->inodes : QList<quint64>{};
}

QList<ProcessDescriptors> processDescriptors(const QString &procRoot, quint32 uid)
{
    const UniqueFd root = openDirectory(procRoot);
    if (!root.valid())
        return {};
    const bool procFs = isProcFileSystem(root.get());
    // Listing through a duplicate keeps `root` usable for openat.
    DIR *dir = ::fdopendir(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return {};
    QList<ProcessDescriptors> out;
    while (dirent *entry = ::readdir(dir)) {
        if (!isPidName(entry->d_name))
            continue;
        bool ok = false;
        const qint32 pid = QByteArrayView(entry->d_name).toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        struct stat st;
        // The owner is checked by stat on the pid directory, before the fd directory inside it is
        // opened.
        if (::fstatat(root.get(), entry->d_name, &st, 0) != 0 || st.st_uid != uid)
            continue;
        // A process that ended meanwhile, or whose table cannot be opened, is left out instead of
        // being listed as empty.
        if (const auto walk = walkFdDirectory(root.get(), QByteArray(entry->d_name), procFs))
            out.append({pid, walk->count, walk->inodes});
    }
    ::closedir(dir);
    // sumTraffic gives a shared connection to the first process it meets, so this order is what
    // makes that the lowest pid.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    return out;
}

// Looks up each held inode in an index of the sockets. A socket held by two processes, or by two
// descriptors of one process, appears once for each; one that no given process holds is absent.
QList<OwnedListeningSocket> attachOwners(const QList<ListeningSocket> &sockets,
                                         const QList<ProcessDescriptors> &processes)
{
    QHash<quint64, qsizetype> byInode;
    for (qsizetype i = 0; i < sockets.size(); ++i)
        if (sockets[i].inode != 0)
            byInode.insert(sockets[i].inode, i);
    QList<OwnedListeningSocket> out;
    for (const ProcessDescriptors &p : processes)
        for (const quint64 inode : p.socketInodes)
            if (const auto it = byInode.constFind(inode); it != byInode.constEnd())
                out.append({p.pid, sockets[*it]});
    return out;
}

QHash<qint32, ProcessTraffic> sumTraffic(const QList<ConnectionCounters> &connections,
                                         const QList<ProcessDescriptors> &processes)
{
    // The pointers refer into connections, which stays unchanged for the whole call.
    QHash<quint64, const ConnectionCounters *> byInode;
    for (const ConnectionCounters &c : connections)
        byInode.insert(c.inode, &c);
    QHash<qint32, ProcessTraffic> out;
    // Shared by all processes in the loop: if pids 10 and 12 both hold a connection with 100 bytes
    // received, 10 gets the 100 and 12 nothing. Duplicate descriptors within one process are
    // covered too.
    QSet<quint64> counted;
    for (const ProcessDescriptors &p : processes) {
        for (const quint64 inode : p.socketInodes) {
            const auto it = byInode.constFind(inode);
            if (it == byInode.constEnd() || counted.contains(inode))
                continue;
            counted.insert(inode);
            // Creates the entry on first use, so a process without a matching connection does not
            // appear in the result.
            ProcessTraffic &t = out[p.pid];
            t.bytesIn += (*it)->bytesReceived;
            t.bytesOut += (*it)->bytesAcked;
        }
    }
    return out;
}

QList<OwnedListeningSocket> listeningOwned(const QString &procRoot, quint32 uid)
{
    // C++ does not fix which argument is read first. The join works either way, since inodes
    // without a counterpart are passed over.
    return attachOwners(listening(procRoot), processDescriptors(procRoot, uid));
}

QHash<qint32, ProcessTraffic> trafficByPid(const QString &procRoot, quint32 uid)
{
    return sumTraffic(connections(), processDescriptors(procRoot, uid));
}

} // namespace Platform::SocketTable
