/*
 * Checks how socket tables become listeners, byte counters and per-process owners. A netlink reply
 * goes through parseDiagMessages to DiagSocket records, which listeningSocket and
 * connectionCounters turn into results; processDescriptors finds the socket inodes each process
 * holds, and attachOwners and sumTraffic join the two sides on the inode. The input is recorded
 * replies and text tables, messages built by hand, a made-up descriptor tree and, in the last two
 * tests, sockets this process opens itself. Recorded replies and text tables describe the same
 * listeners, so one expected list serves both.
 */
#include "Platform/net/SocketTable.h"

#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace Platform;
using namespace Platform::SocketTable;

namespace {

// A file that cannot be opened is reported by name but does not stop the test, which goes on with
// empty bytes.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(FERROWICK_TESTS_DIR "/Platform/net/fixtures/net/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Keeps only the sockets; a test that cares whether the reply ended or failed has to look at the
// parse result itself.
QList<ListeningSocket> listeningFrom(const QByteArray &bytes)
{
    QList<ListeningSocket> out;
    for (const DiagSocket &d : parseDiagMessages(bytes).sockets)
        out.append(listeningSocket(d));
    return out;
}

// The first match is enough for the recorded listeners, since each has a port of its own.
std::optional<ListeningSocket> onPort(const QList<ListeningSocket> &list, quint16 port)
{
    for (const auto &s : list)
        if (s.port == port)
            return s;
    return std::nullopt;
}

// The recorder opened these listeners before taking the fixtures.
struct ExpectedListener {
    quint16 port;
    const char *address;
    quint64 inode;
    bool loopbackOnly;
    // Not the address family: this is true only when the socket cannot take IPv4, so the
    // dual-stack "::" has false here.
    bool ipv6;
    // Three states: a recorded IPv4 listener has no flag at all, which differs from an IPv6 one
    // whose flag is off.
    std::optional<bool> v6Only;
};
const std::vector<ExpectedListener> recordedListeners = {
    {47011, "127.0.0.1", 74871, true, false, std::nullopt},
    {47012, "0.0.0.0", 74872, false, false, std::nullopt},
    {47013, "::1", 74873, true, true, true},   // v6-only
    {47014, "::", 74874, false, false, false}, // dual stack counts as IPv4
};

// --- building netlink messages by hand -----------------------------------

QByteArray message(quint16 type, const QByteArray &payload, quint32 seq = 7)
{
    nlmsghdr h{};
    // The length covers header and payload but not the padding added below, which only brings the
    // next message to a 4-byte boundary. A payload of 2 bytes gives a length of 18 and 20 bytes in
    // all.
    h.nlmsg_len = NLMSG_HDRLEN + payload.size();
    h.nlmsg_type = type;
    h.nlmsg_flags = NLM_F_MULTI;
    h.nlmsg_seq = seq;
    QByteArray out(reinterpret_cast<const char *>(&h), sizeof h);
    out += payload;
    out.append(NLMSG_ALIGN(out.size()) - out.size(), '\0');
    return out;
}

QByteArray diagPayload(quint8 family, quint16 port, const char *address, quint32 inode, const QByteArray &attrs = {})
{
    inet_diag_msg m{};
    m.idiag_family = family;
    // 10 is the kernel's listening state, the same as 0A in the text tables.
    m.idiag_state = 10;
    m.id.idiag_sport = htons(port);
    // An IPv4 address fills only the first 4 of the 16 address bytes; the others stay zero from
    // the initialiser.
    inet_pton(family, address, m.id.idiag_src);
    m.idiag_uid = 1000;
    m.idiag_inode = inode;
    return QByteArray(reinterpret_cast<const char *>(&m), sizeof m) + attrs;
}

QByteArray attribute(quint16 type, const QByteArray &data, int lengthOverride = -1)
{
    rtattr a{};
    // An override changes only the stated length, not the bytes that follow, which is how the
    // tests make an attribute lie about its size. Without one, a 1-byte value states 4 + 1 = 5 and
    // is padded to 8.
    a.rta_len = lengthOverride >= 0 ? lengthOverride : RTA_LENGTH(data.size());
    a.rta_type = type;
    QByteArray out(reinterpret_cast<const char *>(&a), sizeof a);
    out += data;
    out.append(RTA_ALIGN(out.size()) - out.size(), '\0');
    return out;
}

QByteArray done(quint32 seq = 7) { return message(NLMSG_DONE, QByteArray(4, '\0'), seq); }

// The kernel puts a negative errno here. Code 0 travels in the same message type but is an
// acknowledgement, so a reader must look at the code and not just the type.
QByteArray errorMessage(int code)
{
    nlmsgerr e{};
    e.error = code;
    return message(NLMSG_ERROR, QByteArray(reinterpret_cast<const char *>(&e), sizeof e));
}

// --- a small descriptor tree in place of /proc ----------------------------

void link(const QString &dir, const QString &name, const QString &target)
{
    QDir().mkpath(dir);
    // The target need not exist: "socket:[500]" is only the text a reader gets back from the link,
    // as it would under /proc.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir + "/" + name).constData()), 0);
}

// --- sockets the live tests open themselves --------------------------------

struct Socket {
    // Owned by this object and closed with it; -1 stands for a socket that could not be opened.
    // Copying is deleted because two owners would close the same number twice.
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket &) = delete;
    // The inode of a socket is the number that its /proc link and its netlink record also carry,
    // so it ties the three together. A failed fstat gives 0.
    quint64 inode() const
    {
        struct stat st;
        return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
    }
};

// Binds to port 0, so the kernel picks a free port that localPort reads back, and tests running
// side by side do not collide. Any failure gives -1, with no descriptor left open.
int listener(int family, const char *address, bool v6Only = false)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int ok = -1;
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        // The flag has to be set before bind; Linux refuses to change it on a bound socket. It is
        // set both ways, so the machine's default for new sockets does not matter.
        int flag = v6Only ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, address, &a.sin6_addr);
        ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (ok != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 localPort(int fd)
{
    // Large enough for either family; the family the kernel fills in then tells which structure to
    // read the port from. Ports arrive in network byte order.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
}

// Port and pid are both needed: a socket inherited by a child is listed once for each process that
// holds it.
std::optional<OwnedListeningSocket> ownedOn(const QList<OwnedListeningSocket> &list, quint16 port, qint32 pid)
{
    for (const auto &o : list)
        if (o.socket.port == port && o.pid == pid)
            return o;
    return std::nullopt;
}

} // namespace

TEST(SocketTable, ParsesRecordedListeningDumps)
{
    const auto v4 = parseDiagMessages(fixture("diag-listen-inet.bin"));
    const auto v6 = parseDiagMessages(fixture("diag-listen-inet6.bin"));
    // Reaching the end of the dump and meeting an error are separate flags; a reply cut short
    // would set neither.
    EXPECT_TRUE(v4.done && v6.done);
    EXPECT_FALSE(v4.failed || v6.failed);
    const auto sockets =
        listeningFrom(fixture("diag-listen-inet.bin")) + listeningFrom(fixture("diag-listen-inet6.bin"));
    TestTable::forEach(recordedListeners, [&](const ExpectedListener &e) {
        SCOPED_TRACE(e.port);
        const auto s = onPort(sockets, e.port);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->address, QLatin1String(e.address));
        EXPECT_EQ(s->inode, e.inode);
        EXPECT_EQ(s->loopbackOnly, e.loopbackOnly);
        EXPECT_EQ(s->ipv6, e.ipv6);
        EXPECT_EQ(s->v6Only, e.v6Only);
        EXPECT_EQ(s->uid, 0u);
    });
}

TEST(SocketTable, ParsesRecordedConnectionCounters)
{
    // 1000 bytes went from the client (port 44436) to the server on 47011, 300 back.
    const auto parsed = parseDiagMessages(fixture("diag-connections-inet.bin"));
    ASSERT_TRUE(parsed.done);
    std::optional<DiagSocket> server, client;
    // A loopback connection has a record for each of its ends, and the local port tells them
    // apart.
    for (const auto &d : parsed.sockets) {
        if (d.port == 47011)
            server = d;
        if (d.port == 44436)
            client = d;
    }
    ASSERT_TRUE(server && client);
    // The fields are inode, uid, bytes received and bytes acknowledged. The server received the
    // client's 1000 and had its own 300 acknowledged.
    EXPECT_EQ(connectionCounters(*server), (ConnectionCounters{74876, 0, 1000, 300}));
    // The kernel counts the opener's SYN as one acknowledged byte.
    EXPECT_EQ(connectionCounters(*client), (ConnectionCounters{74875, 0, 300, 1001}));
}

TEST(SocketTable, ProcNetTablesGiveTheSameListeners)
{
    const auto sockets =
        parseProcNetTcp(fixture("proc-net-tcp.txt"), false) + parseProcNetTcp(fixture("proc-net-tcp6.txt"), true);
    // Connected sockets (state 01) are not listeners; port 2024 is the machine's own.
    EXPECT_EQ(sockets.size(), 5);
    TestTable::forEach(recordedListeners, [&](const ExpectedListener &e) {
        SCOPED_TRACE(e.port);
        const auto s = onPort(sockets, e.port);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->address, QLatin1String(e.address));
        EXPECT_EQ(s->inode, e.inode);
        EXPECT_EQ(s->loopbackOnly, e.loopbackOnly);
        // The text tables lack the v6-only flag, so a "::" listener is taken as dual stack, which
        // for the recorded v6-only flag of "::1" makes no difference.
        EXPECT_EQ(s->ipv6, e.ipv6);
        EXPECT_FALSE(s->v6Only); // the text tables do not say
    });
}

TEST(SocketTable, ReadsTheTextTablesUnderAProcRoot)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Only the IPv6 table is put under this root, so the two calls below also show which file name
    // each value of the flag picks.
    QDir().mkpath(root.filePath("net"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERROWICK_TESTS_DIR "/Platform/net/fixtures/net/proc-net-tcp6.txt"),
                            root.filePath("net/tcp6")));
    EXPECT_EQ(listeningFromProcNet(root.path(), true), parseProcNetTcp(fixture("proc-net-tcp6.txt"), true));
    EXPECT_TRUE(listeningFromProcNet(root.path(), false).isEmpty()); // no tcp file
}

TEST(SocketTable, ProcNetSkipsMalformedLines)
{
    const QByteArray good =
        "   1: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 555 1\n";
    struct Row {
        const char *name;
        QByteArray line;
    };
    // Most rows change one field of the good line. 4294967296 is 2^32, one more than a 32-bit uid
    // can hold, and "+BB8" would pass a lenient number parser. The noise row gives its length of 7
    // because its first byte is zero, which would otherwise end the string at once.
    TestTable::forEach<Row>(
        {
            {"too few fields", "   1: 0100007F:0BB8 00000000:0000 0A 0 0 0 1000 0\n"},
            {"not listening",
             "   1: 0100007F:0BB8 00000000:0000 01 00000000:00000000 00:00000000 00000000  1000 0 555 1\n"},
            {"short address",
             "   1: 00007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 555 1\n"},
            {"not hex", "   1: 0100007G:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 555 1\n"},
            {"signed port",
             "   1: 0100007F:+BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 555 1\n"},
            {"uid not a number",
             "   1: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  x 0 555 1\n"},
            {"uid too large",
             "   1: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4294967296 0 555 1\n"},
            {"v6 address in the v4 table",
             "   1: 00000000000000000000000001000000:0BB8 0:0 0A 0:0 0:0 0 1000 0 555 1\n"},
            {"port 0", "   1: 0100007F:0000 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 555 1\n"},
            {"binary noise", QByteArray("\0\xff\x01 0A\n", 7)},
        },
        [&](const Row &r) {
            // The bad line comes first, so the parser has to drop it and pick up again at the next
            // line.
            const auto sockets = parseProcNetTcp(r.line + good, false);
            ASSERT_EQ(sockets.size(), 1); // only the good line after it
            EXPECT_EQ(sockets[0].port, 3000);
            EXPECT_EQ(sockets[0].uid, 1000u);
            EXPECT_EQ(sockets[0].inode, 555u);
            EXPECT_TRUE(sockets[0].loopbackOnly);
        });
    EXPECT_TRUE(parseProcNetTcp("", true).isEmpty());
}

TEST(SocketTable, ClassifiesAddresses)
{
    struct Row {
        const char *name;
        quint8 family;
        const char *address;
        std::optional<bool> v6Only;
        bool loopbackOnly;
        bool ipv6;
    };
    TestTable::forEach<Row>(
        {
            {"v4 loopback", AF_INET, "127.0.0.1", std::nullopt, true, false},
            {"other loopback address", AF_INET, "127.0.0.2", std::nullopt, false, false},
            {"v4 wildcard", AF_INET, "0.0.0.0", std::nullopt, false, false},
            {"LAN address", AF_INET, "192.168.1.5", std::nullopt, false, false},
            {"v6-only ::1", AF_INET6, "::1", true, true, true},
            // Bound to ::1 the socket can never take IPv4, whatever the flag says.
            {"::1 without v6-only", AF_INET6, "::1", false, true, true},
            {"dual-stack wildcard", AF_INET6, "::", false, false, false},
            {"v6-only wildcard", AF_INET6, "::", true, false, true},
            {"v4-mapped loopback", AF_INET6, "::ffff:127.0.0.1", false, true, false},
            {"link-local", AF_INET6, "fe80::1", false, false, true},
            {"unknown flag on ::", AF_INET6, "::", std::nullopt, false, false},
        },
        [](const Row &r) {
            DiagSocket d;
            d.family = r.family;
            d.port = 8080;
            inet_pton(r.family, r.address, d.address.data());
            d.v6Only = r.v6Only;
            const auto s = listeningSocket(d);
            EXPECT_EQ(s.loopbackOnly, r.loopbackOnly);
            EXPECT_EQ(s.ipv6, r.ipv6);
            // The family is kept apart from the ipv6 answer: a dual-stack "::" is of the IPv6
            // family and still has ipv6 false.
            EXPECT_EQ(s.familyV6, r.family == AF_INET6);
            EXPECT_EQ(s.address, QLatin1String(r.address));
        });
}

TEST(SocketTable, MalformedNetlinkIsSkippedNeverACrash)
{
    const QByteArray v6only = attribute(INET_DIAG_SKV6ONLY, QByteArray(1, '\1'));
    const QByteArray good = message(SOCK_DIAG_BY_FAMILY, diagPayload(AF_INET6, 3000, "::1", 42, v6only));
    struct Row {
        const char *name;
        QByteArray before; // put ahead of the good message
        // A bad payload is skipped, since the header still says where the next message starts. A
        // bad header length leaves no way to find it, so the walk stops there, neither done nor
        // failed; a kernel error stops it as failed.
        bool reachesGood;  // the good message is still parsed
        bool failed;
    };
    nlmsghdr tooShort{};
    // One length is below the 16 bytes of the header itself, which a careless walk could step by
    // without end; the other points far past the data.
    tooShort.nlmsg_len = 8;
    nlmsghdr tooLong{};
    tooLong.nlmsg_len = 100000;
    tooLong.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    TestTable::forEach<Row>(
        {
            {"payload shorter than a socket record", message(SOCK_DIAG_BY_FAMILY, QByteArray(20, 'x')), true, false},
            {"unknown family",
             message(SOCK_DIAG_BY_FAMILY,
                     [] {
                         QByteArray p = diagPayload(AF_INET, 1, "1.2.3.4", 1);
                         // The family is the first byte of the record, so this turns a well-formed
                         // IPv4 record into one of a family the parser does not handle.
                         p[0] = char(AF_UNIX);
                         return p;
                     }()),
             true, false},
            {"another sequence", message(SOCK_DIAG_BY_FAMILY, diagPayload(AF_INET, 1, "1.2.3.4", 1), 99), true, false},
            {"acknowledgement", errorMessage(0), true, false},
            {"other message type", message(NLMSG_NOOP, {}), true, false},
            {"header length below the header", QByteArray(reinterpret_cast<const char *>(&tooShort), sizeof tooShort),
             false, false},
            {"header length past the data", QByteArray(reinterpret_cast<const char *>(&tooLong), sizeof tooLong), false,
             false},
            {"kernel error", errorMessage(-EPERM), false, true},
            {"truncated error", message(NLMSG_ERROR, QByteArray(2, '\0')), false, true},
        },
        [&](const Row &r) {
            // 7 is the sequence the helpers use by default, so the row sent with 99 belongs to
            // another request and is passed over.
            const auto parsed = parseDiagMessages(r.before + good + done(), 7);
            EXPECT_EQ(parsed.failed, r.failed);
            // The end message stands behind the good one, so the walk sees both or neither.
            EXPECT_EQ(parsed.done, r.reachesGood);
            ASSERT_EQ(parsed.sockets.size(), r.reachesGood ? 1 : 0);
            if (r.reachesGood) {
                EXPECT_EQ(parsed.sockets[0].port, 3000);
                EXPECT_EQ(parsed.sockets[0].inode, 42u);
                EXPECT_EQ(parsed.sockets[0].v6Only, true);
            }
        });
}

TEST(SocketTable, BrokenAttributesKeepTheSocketButNotTheAttribute)
{
    struct Row {
        const char *name;
        QByteArray attrs;
    };
    // The stated length 2 is less than the 4-byte attribute header, and 200 runs past the message.
    // The 64 bytes of counters end before the place where the kernel's structure holds the two
    // byte counts.
    TestTable::forEach<Row>(
        {
            {"length below the attribute header", attribute(INET_DIAG_SKV6ONLY, QByteArray(1, '\1'), 2)},
            {"length past the payload", attribute(INET_DIAG_SKV6ONLY, QByteArray(1, '\1'), 200)},
            {"empty v6-only flag", attribute(INET_DIAG_SKV6ONLY, {})},
            {"half an attribute header", QByteArray(2, '\5')},
            {"counters cut short", attribute(INET_DIAG_INFO, QByteArray(64, '\0'))},
        },
        [](const Row &r) {
            const auto parsed =
                parseDiagMessages(message(SOCK_DIAG_BY_FAMILY, diagPayload(AF_INET6, 80, "::", 9, r.attrs)));
            ASSERT_EQ(parsed.sockets.size(), 1);
            EXPECT_EQ(parsed.sockets[0].port, 80);
            // This tests that the flag is absent, not that it is off: an optional holding false
            // would fail here.
            EXPECT_FALSE(parsed.sockets[0].v6Only);
            EXPECT_FALSE(parsed.sockets[0].bytesAcked);
            EXPECT_FALSE(parsed.sockets[0].bytesReceived);
        });
}

TEST(SocketTable, EveryTruncationOfARecordedReplyIsSafe)
{
    const QByteArray bytes = fixture("diag-connections-inet.bin");
    const auto whole = parseDiagMessages(bytes).sockets;
    // The cuts run from no bytes at all to one byte short of the whole. A message that is cut
    // anywhere must yield no record, so what remains has to match the start of the full list.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const auto part = parseDiagMessages(QByteArrayView(bytes.constData(), n));
        ASSERT_LE(part.sockets.size(), whole.size());
        for (qsizetype i = 0; i < part.sockets.size(); ++i)
            ASSERT_EQ(part.sockets[i], whole[i]) << "cut at " << n;
    }
}

TEST(SocketTable, WalksADescriptorTreeOfTheGivenUserOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    link(r + "/100/fd", "0", "/dev/null");
    link(r + "/100/fd", "10", "socket:[501]");
    link(r + "/100/fd", "3", "socket:[500]");
    link(r + "/100/fd", "4", "pipe:[9]");
    // Not a valid inode, so it adds to the descriptor count but not to the sockets: process 100
    // has 5 descriptors and 2 inodes.
    link(r + "/100/fd", "5", "socket:[12x]");
    link(r + "/200/fd", "7", "socket:[500]"); // inherited by a child
    link(r + "/300/fd", "1", "socket:[600]");
    // Neither a folder name that is not a number nor the "self" link may count as a process;
    // following the link would list process 100 twice.
    QDir().mkpath(r + "/abc/fd");
    link(r, "self", r + "/100");
    QDir().mkpath(r + "/400"); // no fd folder: an ended process

    // The tree belongs to the user running the test, so this uid matches its folders and the next
    // one up matches none.
    const quint32 me = ::getuid();
    const auto processes = processDescriptors(r, me);
    ASSERT_EQ(processes.size(), 3);
    EXPECT_EQ(processes[0], (ProcessDescriptors{100, 5, {500, 501}})); // descriptor order, not name order
    EXPECT_EQ(processes[1], (ProcessDescriptors{200, 1, {500}}));
    EXPECT_EQ(descriptorCount(r, 100), 5);
    // A process that is not there has a count of 0, the same as one with nothing open.
    EXPECT_EQ(descriptorCount(r, 999), 0);
    EXPECT_EQ(socketInodes(r, 100), (QList<quint64>{500, 501}));
    EXPECT_TRUE(processDescriptors(r, me + 1).isEmpty());

    // The first socket gets the higher inode, so the order of the result shows that it follows the
    // processes and their descriptors and not the list of sockets.
    ListeningSocket a, b;
    a.port = 3000;
    a.inode = 501;
    b.port = 4000;
    b.inode = 500;
    const auto owned = attachOwners({a, b}, processes);
    // Two sockets give three entries, because inode 500 is held by both 100 and 200.
    ASSERT_EQ(owned.size(), 3);
    EXPECT_EQ(owned[0], (OwnedListeningSocket{100, b}));
    EXPECT_EQ(owned[1], (OwnedListeningSocket{100, a}));
    EXPECT_EQ(owned[2], (OwnedListeningSocket{200, b}));

    // Process 100 gets 10 + 1 in and 20 + 2 out. Inode 777 is held by no listed process, so its
    // bytes are dropped.
    const auto traffic = sumTraffic({{500, me, 10, 20}, {501, me, 1, 2}, {600, me, 5, 5}, {777, me, 9, 9}}, processes);
    EXPECT_EQ(traffic.size(), 2);
    EXPECT_EQ(traffic.value(100), (ProcessTraffic{11, 22}));
    EXPECT_EQ(traffic.value(300), (ProcessTraffic{5, 5}));
    EXPECT_FALSE(traffic.contains(200)); // the shared connection counts once
}

TEST(SocketTable, FindsOurOwnListenersLive)
{
    Socket loopback(listener(AF_INET, "127.0.0.1"));
    Socket wildcard(listener(AF_INET, "0.0.0.0"));
    ASSERT_GE(loopback.fd, 0);
    ASSERT_GE(wildcard.fd, 0);
    // Not asserted, as the machine may lack IPv6; the IPv4 checks run first and the skip comes
    // only after them.
    Socket v6(listener(AF_INET6, "::1", true));

    const auto owned = listeningOwned(QStringLiteral("/proc"), ::getuid());
    const qint32 me = ::getpid();
    const auto l = ownedOn(owned, localPort(loopback.fd), me);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->socket.address, "127.0.0.1");
    EXPECT_EQ(l->socket.inode, loopback.inode());
    EXPECT_TRUE(l->socket.loopbackOnly);
    EXPECT_FALSE(l->socket.ipv6);
    const auto w = ownedOn(owned, localPort(wildcard.fd), me);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->socket.loopbackOnly);
    EXPECT_FALSE(w->socket.ipv6);
    if (v6.fd < 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    const auto six = ownedOn(owned, localPort(v6.fd), me);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->socket.address, "::1");
    EXPECT_EQ(six->socket.v6Only, true);
    EXPECT_TRUE(six->socket.ipv6);
    EXPECT_TRUE(six->socket.loopbackOnly);

    // The three listeners above are still open, so the count cannot be lower.
    EXPECT_GE(descriptorCount(QStringLiteral("/proc"), me), 3);
}

TEST(SocketTable, CountsBytesOfALiveLoopbackConnection)
{
    Socket server(listener(AF_INET, "127.0.0.1"));
    ASSERT_GE(server.fd, 0);
    Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(localPort(server.fd));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the listen queue, so connect returns before accept
    // is called and one thread can play both ends.
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    Socket accepted(::accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.fd, 0);

    // A reply after the request: when it arrives, the request has been acknowledged.
    char buffer[4096] = {};
    ASSERT_EQ(::send(client.fd, buffer, 3000, MSG_NOSIGNAL), 3000);
    // TCP keeps no message boundaries: the bytes may come in several pieces, so they are added up
    // until all are in.
    for (ssize_t got = 0; got < 3000;) {
        const ssize_t n = ::recv(accepted.fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    ASSERT_EQ(::send(accepted.fd, buffer, 500, MSG_NOSIGNAL), 500);
    for (ssize_t got = 0; got < 500;) {
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got += n;
    }

    const auto all = connections();
    std::optional<ConnectionCounters> c, a;
    // Other connections of the machine may be in the list too; the inodes pick out our two ends.
    for (const auto &x : all) {
        if (x.inode == client.inode())
            c = x;
        if (x.inode == accepted.inode())
            a = x;
    }
    ASSERT_TRUE(c && a);
    EXPECT_EQ(c->bytesAcked, 3001u); // the SYN counts as one acknowledged byte
    EXPECT_EQ(c->bytesReceived, 500u);
    EXPECT_EQ(a->bytesReceived, 3000u);
    EXPECT_LE(a->bytesAcked, 500u); // the client's acknowledgement may still be on its way

    // Both ends belong to this process, so their counters add up: 3000 + 500 bytes in. For bytes
    // out only the client's 3001 are certain, as the reply may not be acknowledged yet. Other
    // connections of the process could add more, hence lower bounds.
    const auto traffic = trafficByPid(QStringLiteral("/proc"), ::getuid()).value(::getpid());
    EXPECT_GE(traffic.bytesIn, 3500u);
    EXPECT_GE(traffic.bytesOut, 3001u);
}
