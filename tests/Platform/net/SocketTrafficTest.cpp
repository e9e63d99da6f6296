/*
 * Checks how per-process TCP traffic is worked out from the kernel's socket diagnostics.
 * Hand-built or recorded netlink bytes go through the parsers, made-up readings go through a
 * Tracker, and temporary folders of descriptor links stand in for /proc in the holder lookups. The
 * last tests run the whole path on loopback connections and are skipped where the kernel offers no
 * diagnostics or notifications. A Tracker carries state from one reading to the next, so the order
 * of updates within a test is part of what is tested.
 */
#include "Platform/net/SocketTraffic.h"

#include "common/Table.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace Platform::SocketTraffic;
using Core::NetTop::Counter;

namespace {

// A file that can't be opened fails the test but still returns, with an empty array. ASSERT_TRUE
// can't be used here because it needs a function returning void.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(FERROWICK_TESTS_DIR "/Platform/net/fixtures/net/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// One netlink message: header, then payload padded to alignment.
QByteArray message(quint16 type, quint32 sequence, const QByteArray &payload)
{
    nlmsghdr h{};
    // The length covers header and payload but not the padding, as netlink wants it. A 5-byte
    // payload gives 16 + 5 = 21, and three zero bytes then bring the buffer to 24, so that the
    // next message appended starts on a 4-byte boundary.
    h.nlmsg_len = quint32(NLMSG_HDRLEN + payload.size());
    h.nlmsg_type = type;
    h.nlmsg_seq = sequence;
    QByteArray out(reinterpret_cast<const char *>(&h), sizeof h);
    out.append(payload);
    out.append(QByteArray(NLMSG_ALIGN(out.size()) - out.size(), '\0'));
    return out;
}

// A socket record as the kernel sends it; `infoLength` cuts tcp_info short
// the way an older kernel does (-1: none at all).
QByteArray socketRecord(quint64 inode, quint8 state, quint64 received, quint64 acked,
                        int infoLength = int(sizeof(tcp_info)), quint16 type = SOCK_DIAG_BY_FAMILY, quint64 cookie = 0)
{
    // Zeroed first, so whatever isn't set below, the user id among it, stays 0. The expected rows
    // for built records rely on that.
    inet_diag_msg msg{};
    msg.idiag_family = AF_INET;
    msg.idiag_state = state;
    msg.idiag_inode = quint32(inode);
    // The 64-bit cookie travels as two 32-bit words, low word first: 0x1'0000'0009 becomes 9 and
    // 1. A parser that dropped the high word would return 9 and fail the notification test.
    msg.id.idiag_cookie[0] = quint32(cookie);
    msg.id.idiag_cookie[1] = quint32(cookie >> 32);
    QByteArray payload(reinterpret_cast<const char *>(&msg), sizeof msg);
    if (infoLength >= 0) {
        tcp_info info{};
        info.tcpi_bytes_received = received;
        info.tcpi_bytes_acked = acked;
        rtattr attr{};
        attr.rta_type = INET_DIAG_INFO;
        // The attribute length includes its own 4-byte header, and must match the bytes really
        // appended, or the parser would see a malformed attribute instead of a short tcp_info.
        // `infoLength` may not exceed sizeof(tcp_info), because that many bytes are copied out of
        // `info`.
        attr.rta_len = quint16(RTA_LENGTH(infoLength));
        payload.append(reinterpret_cast<const char *>(&attr), sizeof attr);
        payload.append(reinterpret_cast<const char *>(&info), infoLength);
        payload.append(QByteArray(RTA_ALIGN(attr.rta_len) - attr.rta_len, '\0'));
    }
    // Sequence 1 is also the default of done(), so a record followed by done() reads as one reply
    // to one request.
    return message(type, 1, payload);
}

// A destroyed socket's notification as the kernel multicasts it: no inode,
// no user, the closed state, the cookie and the final counters.
QByteArray closedRecord(quint64 cookie, quint64 received, quint64 acked, int infoLength = int(sizeof(tcp_info)))
{
    constexpr quint8 tcpClose = 7;
    QByteArray m = socketRecord(0, tcpClose, received, acked, infoLength, SOCK_DIAG_BY_FAMILY, cookie);
    // Rewrites the sequence to 0, since a multicast message answers no request. The header is
    // copied out and back rather than cast in place, which avoids assumptions about the alignment
    // of the byte array.
    nlmsghdr h;
    std::memcpy(&h, m.constData(), sizeof h);
    h.nlmsg_seq = 0;
    std::memcpy(m.data(), &h, sizeof h);
    return m;
}

// The end of a dump. Its payload is a 4-byte status, zero for success.
QByteArray done(quint32 sequence = 1) { return message(NLMSG_DONE, sequence, QByteArray(4, '\0')); }

// Holders as a walk finds them (each socket under descriptor 3), or as a
// confirmation of the moved sockets gives them (`walked` false).
Holders holders(const QHash<quint64, qint32> &pidByInode, QList<qint32> live, bool walked = true)
{
    // Lets callers name the pids in any order while the list comes out ascending, the order the
    // tests below also expect from readHolders and findHolders.
    std::sort(live.begin(), live.end());
    Holders h;
    for (auto it = pidByInode.cbegin(); it != pidByInode.cend(); ++it)
        h.byInode.insert(it.key(), SocketHolder{it.value(), 3});
    h.livePids = std::move(live);
    h.walked = walked;
    return h;
}

} // namespace

// Recorded from this machine: a listener, two connected pairs; 4000 bytes
// one way and 250 back on the first pair. The client's acknowledged count
// includes its SYN.
TEST(SocketTraffic, ParsesARecordedDump)
{
    // 7 is the sequence number the dump was recorded with; the same bytes parsed for request 8
    // must give no sockets. In the first pair one end received 4000 and the other has 4001
    // acknowledged, 4000 plus the SYN. The idle pair's client shows 1 for its SYN alone.
    const DumpParse parsed = parseDump(fixture("sock-diag-tcp4.bin"), 7);
    EXPECT_TRUE(parsed.done);
    EXPECT_FALSE(parsed.failed);
    const QList<SocketCounters> expected{{188579, 0, 0, 0, 0x7007},
                                         {188577, 4000, 250, 0, 0x7008},
                                         {188576, 250, 4001, 0, 0x7009},
                                         {188578, 0, 1, 0, 0x700a}}; // the listener 188575 is left out
    EXPECT_EQ(parsed.sockets, expected);
    EXPECT_TRUE(parseDump(fixture("sock-diag-tcp4.bin"), 8).sockets.isEmpty()); // another request's messages
}

TEST(SocketTraffic, ParsingSkipsWhatCarriesNoCounters)
{
    // `done` and `failed` are separate because a dump can end in three ways: with its end message,
    // with an error, or with neither when the bytes run out. In the last case both are false and
    // the sockets read so far are still returned.
    struct Row {
        const char *name;
        QByteArray bytes;
        QList<SocketCounters> sockets;
        bool done;
        bool failed;
    };
    const QByteArray good = socketRecord(11, 1, 5, 6);
    // Carries just the error code, without the copy of the request header that a full error
    // message has after it, so the parser has to manage with four bytes. The same message with
    // code 0 is an acknowledgement, and parsing goes on past it.
    QByteArray error = message(NLMSG_ERROR, 1, QByteArray::fromRawData("\xf3\xff\xff\xff", 4)); // -13
    // Each row puts one odd message in a dump and checks what survives. In the old-kernel row the
    // cut falls at tcpi_bytes_received, which comes after tcpi_bytes_acked: one counter is
    // present, yet the socket is left out, as half a pair is no use. In the error row socket 15
    // follows the error and must not appear. In the cut row 30 bytes remain of the second message,
    // less than its header announces, so only socket 11 is returned.
    TestTable::forEach<Row>(
        {
            {"one socket", good + done(), {{11, 5, 6}}, true, false},
            {"the older form's reply",
             socketRecord(17, 1, 8, 9, int(sizeof(tcp_info)), TCPDIAG_GETSOCK) + done(),
             {{17, 8, 9}},
             true,
             false},
            {"another message type",
             socketRecord(18, 1, 8, 9, int(sizeof(tcp_info)), RTM_NEWLINK) + done(),
             {},
             true,
             false},
            {"listener", socketRecord(12, 10, 5, 6) + done(), {}, true, false},
            {"no inode (time-wait)", socketRecord(0, 1, 5, 6) + done(), {}, true, false},
            {"no counters", socketRecord(13, 1, 5, 6, -1) + done(), {}, true, false},
            {"short tcp_info of an old kernel",
             socketRecord(14, 1, 5, 6, int(offsetof(tcp_info, tcpi_bytes_received))) + done(),
             {},
             true,
             false},
            {"error ends the dump", good + error + socketRecord(15, 1, 1, 1), {{11, 5, 6}}, false, true},
            {"acknowledgement is no error",
             message(NLMSG_ERROR, 1, QByteArray(4, '\0')) + good,
             {{11, 5, 6}},
             false,
             false},
            {"cut in the middle", good + socketRecord(16, 1, 1, 1).left(30), {{11, 5, 6}}, false, false},
            {"empty", {}, {}, false, false},
        },
        [](const Row &r) {
            const DumpParse p = parseDump(r.bytes);
            EXPECT_EQ(p.sockets, r.sockets);
            EXPECT_EQ(p.done, r.done);
            EXPECT_EQ(p.failed, r.failed);
        });
}

TEST(SocketTraffic, ParsesNotificationsOfDestroyedSockets)
{
    // The second cookie needs more than 32 bits, which checks that both halves are joined. The
    // inode is 0 in the results, so the cookie is what ties a notification to a socket seen
    // earlier.
    const QByteArray two = closedRecord(0x7008, 4000, 250) + closedRecord(0x1'0000'0009, 1, 20000001);
    EXPECT_EQ(parseClosed(two), (QList<SocketCounters>{{0, 4000, 250, 0, 0x7008}, {0, 1, 20000001, 0, 0x1'0000'0009}}));
    // A prefix that lacks even the last byte holds at most the first record. The view ends at `n`
    // while the full array lies behind it, so a parser reading past its end could find the second
    // record and return two.
    for (qsizetype n = 0; n < two.size(); ++n)
        EXPECT_LE(parseClosed(QByteArrayView(two.constData(), n)).size(), 1);
    EXPECT_TRUE(parseClosed(closedRecord(0, 5, 5)).isEmpty());     // no cookie: nothing to match it with
    EXPECT_TRUE(parseClosed(closedRecord(9, 5, 5, -1)).isEmpty()); // no counters
    // Cookie and counters are both valid here; it is the message type alone that must rule it out.
    EXPECT_TRUE(parseClosed(socketRecord(0, 7, 5, 5, int(sizeof(tcp_info)), RTM_NEWLINK, 9)).isEmpty());
}

TEST(SocketTraffic, EveryTruncationOfTheRecordedDumpIsSafe)
{
    const QByteArray bytes = fixture("sock-diag-tcp4.bin");
    // Runs from the empty prefix up to and including the whole dump. The recording yields four
    // sockets, so no prefix may yield more.
    for (qsizetype n = 0; n <= bytes.size(); ++n) {
        const DumpParse p = parseDump(QByteArrayView(bytes.constData(), n));
        EXPECT_LE(p.sockets.size(), 4);
    }
}

TEST(SocketTraffic, RequestAsksForCountersOfEveryStateButListening)
{
    const QByteArray request = dumpRequest(AF_INET6, 42);
    // An ASSERT, because the copies below read this many bytes from the request.
    ASSERT_EQ(request.size(), qsizetype(sizeof(nlmsghdr) + sizeof(inet_diag_req_v2)));
    nlmsghdr h;
    inet_diag_req_v2 r;
    std::memcpy(&h, request.constData(), sizeof h);
    std::memcpy(&r, request.constData() + sizeof h, sizeof r);
    EXPECT_EQ(h.nlmsg_seq, 42u);
    EXPECT_EQ(h.nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
    EXPECT_EQ(r.sdiag_family, AF_INET6);
    EXPECT_EQ(r.sdiag_protocol, IPPROTO_TCP);
    // Extensions are asked for by bit number minus one. INET_DIAG_INFO is 2, so its bit is 1 << 1,
    // and without it the replies would carry no tcp_info and so no counters.
    EXPECT_EQ(r.idiag_ext, 1u << (INET_DIAG_INFO - 1));
    // The states are a mask with bit n for TCP state n: 1 established, 8 close-wait, 10 listen.
    EXPECT_TRUE(r.idiag_states & (1u << 1));   // established
    EXPECT_TRUE(r.idiag_states & (1u << 8));   // close-wait: still counting
    EXPECT_FALSE(r.idiag_states & (1u << 10)); // listening

    // The older request has its own, shorter layout with no protocol field, since its message type
    // already means TCP. States and extensions are compared with those of the newer form, so that
    // the two can't drift apart and return different sets of sockets.
    const QByteArray both = bothFamiliesRequest(43);
    ASSERT_EQ(both.size(), qsizetype(sizeof(nlmsghdr) + sizeof(inet_diag_req)));
    inet_diag_req old;
    std::memcpy(&h, both.constData(), sizeof h);
    std::memcpy(&old, both.constData() + sizeof h, sizeof old);
    EXPECT_EQ(h.nlmsg_type, TCPDIAG_GETSOCK);
    EXPECT_EQ(old.idiag_states, r.idiag_states);
    EXPECT_EQ(old.idiag_ext, r.idiag_ext);
}

// Sockets of both families come back, whichever form the kernel answers.
TEST(SocketTraffic, ReadsSocketsOfBothFamiliesLive)
{
    // Makes a loopback connection within one thread and returns listener, client and accepted end.
    // The port is left 0 so the kernel picks a free one, which getsockname then reads back for the
    // connect. Connecting before accepting works because the kernel completes the handshake from
    // the listen queue. If the address can't be bound, as on a machine without IPv6, three -1 are
    // returned.
    auto pair = [](int family) {
        const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 1) != 0) {
            ::close(listener);
            return std::array<int, 3>{-1, -1, -1};
        }
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&address), length);
        return std::array<int, 3>{listener, client, ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)};
    };
    const auto v4 = pair(AF_INET);
    const auto v6 = pair(AF_INET6);
    // Has to come while the connections are open, as the check below looks for their inodes in
    // this one dump.
    const auto sockets = readSockets();
    if (!sockets)
        GTEST_SKIP() << "no socket diagnostics here";
    // The inode fstat reports for a socket descriptor is the number the diagnostics give, which
    // links the two. The user id is compared as well, so a record with the right inode but a
    // misread owner fails.
    auto listed = [&](int fd) {
        struct stat st;
        ::fstat(fd, &st);
        return std::any_of(sockets->cbegin(), sockets->cend(),
                           [&](const SocketCounters &s) { return s.inode == st.st_ino && s.uid == ::getuid(); });
    };
    EXPECT_TRUE(listed(v4[1]) && listed(v4[2]));
    EXPECT_FALSE(listed(v4[0])); // listening
    // IPv6 is checked only where the connection could be made; the IPv4 checks above hold either
    // way.
    if (v6[2] >= 0) {
        EXPECT_TRUE(listed(v6[1]) && listed(v6[2]));
    }
    for (const int fd : {v4[0], v4[1], v4[2], v6[0], v6[1], v6[2]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Readings in a row, each with the sockets and who held them, and the
// counters the tracker hands on.
TEST(SocketTraffic, TracksEachSocketsGrowthPerProcess)
{
    // One reading and the result expected after it. The whole map is compared, so a pid missing
    // from `counters` must also be missing from the tracker's answer, not merely be zero.
    struct Step {
        QList<SocketCounters> sockets;
        Holders holders;
        QHash<qint32, Counter> counters;
        QList<SocketCounters> closed = {}; // notifications taken before this reading
    };
    // The steps of a row build on each other. A socket first seen with a holder adds its full
    // counters: 100 + 50 gives pid 10 its 150. Later readings add the growth, so 160 + 50 makes
    // 210. A socket first seen without a holder sets a baseline instead: 100, then 120 once pid 10
    // holds it, adds 20.
    struct Row {
        const char *name;
        QList<Step> steps;
    };
    // If either counter falls, neither adds anything in that reading: from 500/50 to 40/60 the
    // total stays 500/50, although the second one rose. The new values become the baseline, so
    // 70/80 then adds 30/20. A handed-over socket gives its new holder the growth alone, 130 - 100
    // = 30. Notifications work as a last reading matched by cookie: 20100 - 100 adds 20000 to 105,
    // giving 20105. An unknown cookie, like 555, has no baseline and no holder, so its 20000000
    // bytes are ignored.
    TestTable::forEach<Row>(
        {
            {"sockets summed per process",
             {{{{1, 100, 10}, {2, 50, 5}, {3, 7, 7}},
               holders({{1, 10}, {2, 10}, {3, 20}}, {10, 20}),
               {{10, {150, 15}}, {20, {7, 7}}}},
              {{{1, 160, 10}, {2, 50, 25}, {3, 7, 7}},
               holders({{1, 10}, {2, 10}, {3, 20}}, {10, 20}),
               {{10, {210, 35}}, {20, {7, 7}}}}}},
            {"a closed socket takes nothing away",
             {{{{1, 100, 10}, {2, 50, 5}}, holders({{1, 10}, {2, 10}}, {10}), {{10, {150, 15}}}},
              {{{2, 60, 5}}, holders({{2, 10}}, {10}), {{10, {160, 15}}}}}},
            {"a process whose last socket closed keeps its entry",
             {{{{1, 100, 10}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}},
              {{}, holders({}, {10}), {{10, {100, 10}}}},
              {{{4, 30, 3}}, holders({{4, 10}}, {10}), {{10, {130, 13}}}}}},
            {"a process that ended is dropped",
             {{{{1, 100, 10}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}}, {{}, holders({}, {}), {}}}},
            {"a reused pid carries on from the old total with its own sockets only",
             {{{{1, 900, 90}}, holders({{1, 10}}, {10}), {{10, {900, 90}}}},
              {{{5, 20, 2}}, holders({{5, 10}}, {10}), {{10, {920, 92}}}}}},
            {"a counter that went back is a new socket: nothing that reading",
             {{{{1, 500, 50}}, holders({{1, 10}}, {10}), {{10, {500, 50}}}},
              {{{1, 40, 60}}, holders({{1, 10}}, {10}), {{10, {500, 50}}}},
              {{{1, 70, 80}}, holders({{1, 10}}, {10}), {{10, {530, 70}}}}}},
            {"a socket handed to another process counts there from then on",
             {{{{1, 100, 10}}, holders({{1, 10}}, {10, 11}), {{10, {100, 10}}}},
              {{{1, 130, 10}}, holders({{1, 11}}, {11}), {{11, {30, 0}}}}}},
            {"a reading that confirmed only the moved sockets",
             {{{{1, 100, 10}, {2, 5, 5}}, holders({{1, 10}, {2, 11}}, {10, 11}), {{10, {100, 10}}, {11, {5, 5}}}},
              {{{1, 150, 10}, {2, 5, 5}}, holders({{1, 10}}, {10, 11}, false), {{10, {150, 10}}, {11, {5, 5}}}}}},
            {"a socket nobody visible holds is still followed",
             {{{{1, 100, 10}}, holders({}, {10}), {}}, {{{1, 120, 10}}, holders({{1, 10}}, {10}), {{10, {20, 0}}}}}},
            // Sockets 1 and 2 have cookies 101 and 102.
            {"what a socket moved after the last reading counts when it closes",
             {{{{1, 100, 10, 0, 101}, {2, 5, 5, 0, 102}}, holders({{1, 10}, {2, 10}}, {10}), {{10, {105, 15}}}},
              {{{2, 5, 5, 0, 102}}, holders({{2, 10}}, {10}), {{10, {20105, 25}}}, {{0, 20100, 20, 0, 101}}}}},
            {"a socket destroyed after the notifications were taken counts at the next reading",
             {{{{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}},
              {{}, holders({}, {10}), {{10, {100, 10}}}},
              {{}, holders({}, {10}), {{10, {900, 10}}}, {{0, 900, 10, 0, 101}}},
              {{}, holders({}, {10}), {{10, {900, 10}}}, {{0, 900, 10, 0, 101}}}}}, // told twice, counted once
            {"a connection opened and closed between two readings counts for no one",
             {{{{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}},
              {{{1, 100, 10, 0, 101}}, holders({}, {10}, false), {{10, {100, 10}}}, {{0, 20000000, 1, 0, 555}}}}},
            {"final counters below the last reading add nothing",
             {{{{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}},
              {{}, holders({}, {10}), {{10, {100, 10}}}, {{0, 50, 10, 0, 101}}}}},
            {"a socket of a process that ended counts for no one",
             {{{{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}), {{10, {100, 10}}}},
              {{}, holders({}, {}), {}, {{0, 300, 10, 0, 101}}}}},
        },
        [](const Row &r) {
            // A new tracker for each row, but one for the steps within it, as totals and baselines
            // must carry over.
            Tracker tracker;
            for (qsizetype i = 0; i < r.steps.size(); ++i) {
                SCOPED_TRACE("step " + std::to_string(i));
                EXPECT_EQ(tracker.update(r.steps[i].sockets, r.steps[i].holders, r.steps[i].closed),
                          r.steps[i].counters);
            }
        });
}

TEST(SocketTraffic, RemembersWhereSocketsWereFoundAndWhichMoved)
{
    Tracker tracker;
    // Holders are given for sockets 1 and 2 only. Since this counts as a full walk, not finding
    // socket 3 is an answer in itself, and it is stored as pid 0, descriptor -1.
    tracker.update({{1, 100, 10}, {2, 0, 0}, {3, 7, 0}}, holders({{1, 10}, {2, 11}}, {10, 11}));
    // Socket 3 is in none of the user's processes: remembered as such, not looked for again.
    EXPECT_EQ(tracker.knownHolders(), (QHash<quint64, SocketHolder>{{1, {10, 3}}, {2, {11, 3}}, {3, {0, -1}}}));
    // Compared with the reading above: 1 is the same, 2 went from 0 to 1, 3 from 7 to 9, 4 is new
    // with nothing moved, and 5 is new with one byte. That leaves 2, 3 and 5. Socket 3 is listed
    // even though it has no holder; findHolders is what decides not to search for it.
    EXPECT_EQ(tracker.movedSockets({{1, 100, 10}, {2, 0, 1}, {3, 9, 0}, {4, 0, 0}, {5, 1, 0}}),
              (QList<quint64>{2, 3, 5})); // unchanged and empty new sockets need no holder

    // A confirming reading keeps what it did not look up; closed sockets go.
    tracker.update({{1, 100, 10}, {2, 0, 1}}, holders({{2, 11}}, {10, 11}, false));
    // Socket 1 keeps its holder although the reading didn't mention one, because `walked` was
    // false. Socket 3 is gone because it was missing from the dump.
    EXPECT_EQ(tracker.knownHolders(), (QHash<quint64, SocketHolder>{{1, {10, 3}}, {2, {11, 3}}}));
}

TEST(SocketTraffic, ResetStartsANewBaseline)
{
    Tracker tracker;
    tracker.update({{1, 100, 10}, {2, 7, 7, 0, 102}}, holders({{1, 10}, {2, 10}}, {10}));
    // Leaves socket 2 in the waiting state, so that the reset has something other than live
    // sockets to clear.
    tracker.update({{1, 100, 10}}, holders({{1, 10}}, {10})); // 2 waits for its notification
    tracker.reset();
    EXPECT_EQ(tracker.trackedSockets(), 0);
    EXPECT_TRUE(tracker.knownHolders().isEmpty());
    // Socket 1 is counted as if first seen, with its full 120 and not the growth of 20. The late
    // notification for cookie 102 adds nothing; had its baseline of 7 outlived the reset, 63 more
    // bytes would show up.
    EXPECT_EQ(tracker.update({{1, 120, 10}}, holders({{1, 10}}, {10}), {{0, 70, 7, 0, 102}}),
              (QHash<qint32, Counter>{{10, {120, 10}}}));
}

// A socket missing from the dump waits a bounded number of readings for its
// notification, then is forgotten.
TEST(SocketTraffic, ForgetsAClosedSocketWhoseNotificationNeverCame)
{
    // The two trackers stand on either side of the limit. Here closingReadings readings pass
    // without the socket, so the notification in the next one comes too late and the total stays
    // at 100.
    Tracker tracker;
    tracker.update({{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}));
    for (int i = 0; i < Tracker::closingReadings; ++i)
        tracker.update({}, holders({}, {10}));
    EXPECT_EQ(tracker.update({}, holders({}, {10}), {{0, 500, 10, 0, 101}}), (QHash<qint32, Counter>{{10, {100, 10}}}));

    // One reading fewer goes by, so the notification arrives while the socket is still waiting and
    // adds 500 - 100 = 400. The reading that brings it is itself without the socket, which makes
    // it number closingReadings.
    Tracker patient;
    patient.update({{1, 100, 10, 0, 101}}, holders({{1, 10}}, {10}));
    for (int i = 0; i < Tracker::closingReadings - 1; ++i)
        patient.update({}, holders({}, {10}));
    EXPECT_EQ(patient.update({}, holders({}, {10}), {{0, 500, 10, 0, 101}}), (QHash<qint32, Counter>{{10, {500, 10}}}));
}

TEST(SocketTraffic, ReadsHoldersOfTheGivenUserOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Builds one descriptor entry as /proc has it. The targets needn't exist, because what counts
    // is the text of the link. The entries belong to the user running the test, which is why
    // looking for getuid() + 1 further down finds no holders.
    auto link = [&](const char *pid, const char *fd, const char *target) {
        QDir().mkpath(root.path() + "/" + pid + "/fd");
        ASSERT_EQ(::symlink(target, QFile::encodeName(root.path() + "/" + pid + "/fd/" + fd).constData()), 0);
    };
    link("300", "3", "socket:[77]");
    link("300", "4", "/dev/null");
    link("300", "5", "socket:[bad]");
    link("120", "9", "socket:[77]"); // shared with 300: the lower pid holds it
    link("120", "10", "socket:[78]");
    link("120", "11", "pipe:[79]");
    QDir().mkpath(root.path() + "/self");
    QDir().mkpath(root.path() + "/451"); // no fd folder

    const Holders mine = readHolders(root.path(), ::getuid());
    // A process counts as live by its numeric folder alone: 451 is listed without an fd folder,
    // while "self" is not a pid.
    EXPECT_EQ(mine.livePids, (QList<qint32>{120, 300, 451}));
    EXPECT_EQ(listPids(root.path()), mine.livePids);
    EXPECT_EQ(mine.byInode, (QHash<quint64, SocketHolder>{{77, {120, 9}}, {78, {120, 10}}}));
    // Asks about one descriptor and nothing else, so 300 still holds socket 77 although the walk
    // credited it to 120.
    EXPECT_TRUE(stillHolds(root.path(), {300, 3}, 77));
    EXPECT_FALSE(stillHolds(root.path(), {300, 3}, 78));
    EXPECT_FALSE(stillHolds(root.path(), {300, 4}, 77)); // not a socket
    EXPECT_FALSE(stillHolds(root.path(), {300, 6}, 77)); // no such descriptor

    const Holders others = readHolders(root.path(), ::getuid() + 1);
    EXPECT_TRUE(others.byInode.isEmpty());
    // Live pids aren't filtered by user; only the sockets are.
    EXPECT_EQ(others.livePids.size(), 3);

    EXPECT_TRUE(readHolders(root.path() + "/missing", ::getuid()).livePids.isEmpty());
}

// Where the sockets that moved are looked for, on a tree of descriptor links.
TEST(SocketTraffic, FindsHoldersWhereTheyWereLastAndWalksOnlyWhenItMust)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    auto link = [&](const char *pid, const char *fd, const char *target) {
        QDir().mkpath(root.path() + "/" + pid + "/fd");
        ASSERT_EQ(::symlink(target, QFile::encodeName(root.path() + "/" + pid + "/fd/" + fd).constData()), 0);
    };
    link("100", "4", "socket:[11]");
    link("100", "5", "socket:[12]"); // new in a process that had sockets before
    link("200", "7", "socket:[13]"); // new in a process never seen
    link("300", "3", "/dev/null");
    // Three kinds of memory: 11 is where it is said to be, 14 was found in no process last time,
    // and 15 names a descriptor of process 100 that doesn't exist.
    const QHash<quint64, SocketHolder> known{{11, {100, 4}}, {14, {0, -1}}, {15, {100, 9}}};
    struct Row {
        const char *name;
        QList<quint64> moved;
        QHash<quint64, SocketHolder> found;
        bool walked;
    };
    // The cheapest lookup that answers is the one expected. Socket 11 is confirmed at its old
    // descriptor. Socket 12 is unknown, but process 100 appears in `known`, so looking through
    // that process is enough. Socket 13 sits in process 200, which `known` doesn't mention, so it
    // takes a full walk, and the result then has the other sockets too. Socket 15 has left its old
    // place and also costs a walk, even though that finds it nowhere.
    TestTable::forEach<Row>(
        {
            {"confirmed where it was", {11}, {{11, {100, 4}}}, false},
            {"nothing moved", {}, {}, false},
            {"in none of the user's processes last time", {14}, {}, false},
            {"new, in a process known before", {11, 12}, {{11, {100, 4}}, {12, {100, 5}}}, false},
            {"new, in a process never seen", {13}, {{11, {100, 4}}, {12, {100, 5}}, {13, {200, 7}}}, true},
            {"no longer where it was", {15}, {{11, {100, 4}}, {12, {100, 5}}, {13, {200, 7}}}, true},
        },
        [&](const Row &r) {
            const Holders h = findHolders(root.path(), ::getuid(), known, r.moved);
            EXPECT_EQ(h.byInode, r.found);
            // The flag matters to the tracker: after a walk a missing inode means nobody holds it,
            // without one it means it wasn't looked up.
            EXPECT_EQ(h.walked, r.walked);
            // Complete even without a walk, because the tracker drops the totals of pids that
            // aren't in this list.
            EXPECT_EQ(h.livePids, (QList<qint32>{100, 200, 300}));
        });
    // Another user's processes are never looked into.
    EXPECT_TRUE(findHolders(root.path(), ::getuid() + 1, known, {13}).byInode.isEmpty());
}

// A connection the test makes to itself: what one end sends and the other
// receives shows on this process, both ways.
TEST(SocketTraffic, CountsOurOwnLoopbackTrafficLive)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    // Only a probe, so that the test is skipped rather than failed where diagnostics can't be
    // read.
    const auto sockets = readSockets();
    if (!sockets)
        GTEST_SKIP() << "no socket diagnostics here";
    const Roots roots{QStringLiteral("/proc"), ::getuid()};
    Tracker tracker;
    const qint32 self = qint32(::getpid());
    // The first reading sets the baseline. The process may have other sockets, so the checks below
    // use differences from it and not absolute totals.
    const Counter before = read(tracker, roots).value(self);
    struct stat st;
    ASSERT_EQ(::fstat(client, &st), 0);
    const SocketHolder found = tracker.knownHolders().value(st.st_ino);
    EXPECT_EQ(found, (SocketHolder{self, client}));
    EXPECT_TRUE(stillHolds(QStringLiteral("/proc"), found, st.st_ino));

    constexpr int sent = 200000;
    QByteArray payload(sent, 'x');
    // A blocking send with nobody reading yet: the 64 KiB must fit into the buffers of the two
    // ends, or the call would wait forever in this single thread.
    ASSERT_EQ(::send(client, payload.constData(), 64 * 1024, MSG_NOSIGNAL), 64 * 1024);
    qsizetype written = 64 * 1024, received = 0;
    const QDeadlineTimer deadline(10000);
    // Sending and receiving take turns without blocking, as one thread serves both ends and 200000
    // bytes may not fit the buffers. A call that would block returns -1 and is tried again on the
    // next turn, until the deadline. Receiving into `payload` is harmless because the incoming
    // bytes are the same 'x'.
    while (received < sent && !deadline.hasExpired()) {
        if (written < sent) {
            const ssize_t n =
                ::send(client, payload.constData() + written, size_t(sent - written), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                written += n;
        }
        const ssize_t n = ::recv(server, payload.data(), size_t(payload.size()), MSG_DONTWAIT);
        if (n > 0)
            received += n;
    }
    ASSERT_EQ(received, sent);
    // Sent bytes count once the peer has acknowledged them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // SIOCOUTQ reports the bytes in the send queue that the peer hasn't acknowledged. The
            // wait ends at 0; reading the counters sooner could find bytesOut short of what was
            // sent.
            int unacknowledged = -1;
            return ::ioctl(client, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        },
        5000));

    const Counter after = read(tracker, roots).value(self);
    EXPECT_GE(after.bytesIn - before.bytesIn, quint64(sent)); // other sockets of this process may add
    EXPECT_GE(after.bytesOut - before.bytesOut, quint64(sent));
    // The upper limit catches double counting. 200000 * 11 / 10 leaves 20000 bytes for other
    // traffic of this process, while counting both ends as received would give 400000.
    EXPECT_LT(after.bytesIn - before.bytesIn, quint64(sent) * 11 / 10);

    // Closing both ends takes nothing away.
    ::close(client);
    ::close(server);
    // Uses the inode saved before the close. Even if the descriptor number were taken again, it
    // would lead to a different inode.
    EXPECT_FALSE(stillHolds(QStringLiteral("/proc"), found, st.st_ino));
    const Counter closed = read(tracker, roots).value(self);
    EXPECT_GE(closed.bytesIn, after.bytesIn);
    EXPECT_GE(closed.bytesOut, after.bytesOut);
    ::close(listener);
}

// A connection that closes after a reading: what it moved since then counts
// once the kernel has told of its end.
TEST(SocketTraffic, CountsWhatAConnectionMovedBeforeItClosedLive)
{
    // Both listeners must exist before the connection ends, since they hear what is sent from then
    // on. Two are needed because taking notifications from `closed` to see whether they had come
    // would keep them from the reading that is to count them.
    ClosedSockets closed;
    ClosedSockets witness; // hears the same notifications, to know when they came
    if (!closed.listening() || !witness.listening())
        GTEST_SKIP() << "no notifications of destroyed sockets here";
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    char byte = 'x';
    ASSERT_EQ(::send(client, &byte, 1, MSG_NOSIGNAL), 1); // both ends move bytes, so both get a holder
    ASSERT_EQ(::recv(server, &byte, 1, 0), 1);

    const Roots roots{QStringLiteral("/proc"), ::getuid()};
    Tracker tracker;
    const qint32 self = qint32(::getpid());
    const Counter before = read(tracker, roots, &closed).value(self);
    // Taken while both ends are open: fstat gives an inode, notifications carry a cookie and no
    // inode, and a dump is where the two appear together.
    const auto sockets = readSockets();
    ASSERT_TRUE(sockets);
    QSet<quint64> cookies;
    for (const int fd : {client, server}) {
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(tracker.knownHolders().value(st.st_ino).pid, self);
        for (const SocketCounters &s : *sockets) {
            if (s.inode == st.st_ino)
                cookies.insert(s.cookie);
        }
    }
    // Two different cookies mean both ends were found in the dump; with fewer, the wait below
    // could finish before both had ended.
    ASSERT_EQ(cookies.size(), 2);

    constexpr int sent = 200000;
    QByteArray payload(sent, 'x');
    qsizetype written = 0, received = 0;
    const QDeadlineTimer deadline(10000);
    while (received < sent && !deadline.hasExpired()) {
        if (written < sent) {
            const ssize_t n =
                ::send(client, payload.constData() + written, size_t(sent - written), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                written += n;
        }
        const ssize_t n = ::recv(server, payload.data(), size_t(payload.size()), MSG_DONTWAIT);
        if (n > 0)
            received += n;
    }
    ASSERT_EQ(received, sent);
    ::close(client);
    ::close(server);
    ::close(listener);
    // Collected across calls, as the two notifications needn't arrive together. Other sockets on
    // the machine may end meanwhile, so the wait is for a set that contains both cookies, not for
    // an exact match.
    QSet<quint64> ended;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const SocketCounters &s : witness.take())
                ended.insert(s.cookie);
            return ended.contains(cookies);
        },
        10000));

    // No reading was taken between the transfer and the close, so these bytes can reach the totals
    // only through the final counters held by `closed`. Reading before the witness had heard of
    // both ends could miss them.
    const Counter after = read(tracker, roots, &closed).value(self);
    EXPECT_GE(after.bytesIn - before.bytesIn, quint64(sent));
    EXPECT_GE(after.bytesOut - before.bytesOut, quint64(sent));
    // Again the bound against counting twice, here for a socket whose growth might be taken from
    // both a dump and its notification.
    EXPECT_LT(after.bytesIn - before.bytesIn, quint64(sent) * 11 / 10);
}
