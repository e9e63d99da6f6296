#include "Ferrowick/features/localhost/PortProbe.h"

#include "LoopbackSockets.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>

namespace Core {
void PrintTo(const ListeningPort &p, std::ostream *os)
{
    *os << p.pid << ":" << p.port << (p.loopbackOnly ? " loopback" : " any") << (p.ipv6 ? " v6" : " v4");
}
} // namespace Core

using namespace LoopbackSockets;
using Core::ListeningPort;
using ::testing::ElementsAre;

namespace {

Core::ProcessSample sample(qint32 pid, quint32 uid)
{
    Core::ProcessSample s;
    s.pid = pid;
    s.uid = uid;
    return s;
}

QList<ListeningPort> scan(PortProbe &probe, const QList<Core::ProcessSample> &processes)
{
    return QCoro::waitFor(probe.scan(processes));
}

QList<ListeningPort> sortedByPort(QList<ListeningPort> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const auto &a, const auto &b) { return a.port < b.port; });
    return ports;
}

// A hand-made process tree: <root>/<pid>/fd/<n> links, as procfs shows them.
class FakeProc {
public:
    QString root() const { return dir_.path(); }

    void link(qint32 pid, int fd, const QString &target)
    {
        const QString folder = QStringLiteral("%1/%2/fd").arg(root()).arg(pid);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QString::number(fd);
        QFile::remove(path);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

    void linkSocket(qint32 pid, int fd, quint64 inode) { link(pid, fd, QStringLiteral("socket:[%1]").arg(inode)); }

private:
    QTemporaryDir dir_;
};

// A probe over a fake tree, with its own clock, for the user 7777; the
// listening sockets are this machine's real ones, and each read is counted.
struct FakeProbe {
    static constexpr quint32 uid = 7777;
    FakeProc proc;
    std::atomic<double> now{1000};
    std::atomic<int> tableReads{0};
    PortProbe probe{Platform::SystemRoots{proc.root(), {}, [this] { return Core::Date{now.load()}; }, uid}, [this] {
                        ++tableReads;
                        return Platform::SocketTable::listening();
                    }};
};

} // namespace

TEST(PortProbe, ReportsOwnListenersWithTheirAddressFlagsAndNothingElse)
{
    const Socket v4Loopback = listening(AF_INET, "127.0.0.1");
    const Socket v4Any = listening(AF_INET, "0.0.0.0");
    ASSERT_TRUE(v4Loopback.valid() && v4Any.valid());
    const Socket v6Loopback = listening(AF_INET6, "::1", 0, true);
    const Socket dualStack = listening(AF_INET6, "::", 0, false);
    if (!v6Loopback.valid() || !dualStack.valid())
        GTEST_SKIP() << "no IPv6 loopback here";
    // Neither end of a connection nor a UDP socket is a listener.
    const Socket client = connectedTo(v4Loopback.port());
    const Socket server(::accept4(v4Loopback.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const Socket udp = bound(AF_INET, "127.0.0.1", 0, true, false, SOCK_DGRAM);
    ASSERT_TRUE(client.valid() && server.valid() && udp.valid());

    PortProbe probe;
    const qint32 me = qint32(::getpid());
    const auto ports = scan(probe, {sample(me, probe.myUID())});

    EXPECT_EQ(ports, sortedByPort({
                         {v4Loopback.port(), me, true, false},
                         {v4Any.port(), me, false, false},
                         {v6Loopback.port(), me, true, true},
                         {dualStack.port(), me, false, false}, // takes IPv4 too
                     }));
}

TEST(PortProbe, TwoSocketsOnOnePortOfOneProcessAreOneEntry)
{
    const Socket v4 = listening(AF_INET, "127.0.0.1");
    ASSERT_TRUE(v4.valid());
    const Socket v6 = listening(AF_INET6, "::1", v4.port(), true);
    if (!v6.valid())
        GTEST_SKIP() << "no IPv6 loopback here";

    PortProbe probe;
    const qint32 me = qint32(::getpid());
    const auto ports = scan(probe, {sample(me, probe.myUID())});

    // The socket with the lower descriptor number sets the flags.
    const bool v6First = v6.get() < v4.get();
    EXPECT_THAT(ports, ElementsAre(ListeningPort{v4.port(), me, true, v6First}));
}

TEST(PortProbe, WalksOnlyTheUsersOwnProcesses)
{
    const Socket a = listening(AF_INET, "127.0.0.1");
    ASSERT_TRUE(a.valid());
    FakeProbe f;
    f.proc.linkSocket(0, 3, a.inode());
    f.proc.linkSocket(4242, 3, a.inode());
    f.proc.linkSocket(4243, 3, a.inode());

    const auto ports = scan(f.probe, {sample(0, f.uid), sample(4242, f.uid + 1), sample(4243, f.uid)});

    EXPECT_THAT(ports, ElementsAre(ListeningPort{a.port(), 4243, true, false}));
}

TEST(PortProbe, ReusesAWalkWhileTheDescriptorCountHoldsForUnder30Seconds)
{
    const Socket a = listening(AF_INET, "127.0.0.1");
    const Socket b = listening(AF_INET, "0.0.0.0");
    ASSERT_TRUE(a.valid() && b.valid());
    const ListeningPort onA{a.port(), 4242, true, false};
    const ListeningPort onB{b.port(), 4242, false, false};
    FakeProbe f;
    const QList<Core::ProcessSample> processes{sample(4242, f.uid)};

    // Every scan reads the socket table once; a scan whose walks found
    // sockets reads it again to name them.
    f.proc.linkSocket(4242, 3, a.inode());
    EXPECT_THAT(scan(f.probe, processes), ElementsAre(onA));
    EXPECT_EQ(f.tableReads, 2);

    // Same count, another socket: the old walk stands until it is 30 s old.
    f.proc.linkSocket(4242, 3, b.inode());
    for (const double later : {10.0, 29.9}) {
        f.now = 1000 + later;
        EXPECT_THAT(scan(f.probe, processes), ElementsAre(onA)) << later;
    }
    EXPECT_EQ(f.tableReads, 4); // no walk

    // Reuse kept the walk's first time: at 30 s it is walked again.
    f.now = 1030;
    EXPECT_THAT(scan(f.probe, processes), ElementsAre(onB));
    EXPECT_EQ(f.tableReads, 6);

    // A changed count is walked at once.
    f.now = 1031;
    f.proc.linkSocket(4242, 4, a.inode());
    EXPECT_EQ(scan(f.probe, processes), sortedByPort({onB, onA}));
    EXPECT_EQ(f.tableReads, 8);

    // A walk stamped in the future (the clock was set back) is not reused.
    f.now = 1031 - 3600;
    f.proc.linkSocket(4242, 4, b.inode());
    EXPECT_THAT(scan(f.probe, processes), ElementsAre(onB));
    EXPECT_EQ(f.tableReads, 10);
}

TEST(PortProbe, AWalkThatFoundNoListenerStandsWhileTheListeningSocketsStayTheSame)
{
    const Socket a = listening(AF_INET, "127.0.0.1");
    const Socket b = listening(AF_INET, "127.0.0.1");
    ASSERT_TRUE(a.valid() && b.valid());
    // The machine's listening sockets as the probe sees them: only these
    // two, so other programs opening and closing sockets change nothing.
    QSet<quint64> shown{a.inode()};
    FakeProc proc;
    double now = 1000;
    PortProbe probe{Platform::SystemRoots{proc.root(), {}, [&now] { return Core::Date{now}; }, 7777}, [&shown] {
                        QList<Platform::ListeningSocket> sockets = Platform::SocketTable::listening();
                        sockets.removeIf([&](const auto &s) { return !shown.contains(s.inode); });
                        return sockets;
                    }};
    const QList<Core::ProcessSample> processes{sample(4242, 7777)};
    proc.link(4242, 3, QStringLiteral("/dev/null"));
    EXPECT_TRUE(scan(probe, processes).isEmpty());

    // An hour on, same count: the process cannot have started listening on a
    // socket the machine does not have, so it is not walked again, nor when
    // its descriptors change...
    proc.linkSocket(4242, 3, a.inode());
    now += 3600;
    EXPECT_TRUE(scan(probe, processes).isEmpty());
    proc.link(4242, 4, QStringLiteral("/dev/null"));
    now += 1;
    EXPECT_TRUE(scan(probe, processes).isEmpty());
    // ...until the machine's listening sockets change.
    shown.insert(b.inode());
    now += 1;
    EXPECT_THAT(scan(probe, processes), ElementsAre(ListeningPort{a.port(), 4242, true, false}));
}

TEST(PortProbe, ForgetsProcessesThatWereNotPassed)
{
    const Socket a = listening(AF_INET, "127.0.0.1");
    ASSERT_TRUE(a.valid());
    FakeProbe f;
    f.proc.linkSocket(4242, 3, a.inode());
    const QList<Core::ProcessSample> processes{sample(4242, f.uid)};

    EXPECT_EQ(scan(f.probe, processes).size(), 1);
    EXPECT_TRUE(scan(f.probe, {}).isEmpty());
    f.now = 1001;
    EXPECT_EQ(scan(f.probe, processes).size(), 1);
    // 2 + 1 + 2: the cache held nothing for 4242 any more, so the third
    // scan walked it again and named its socket.
    EXPECT_EQ(f.tableReads, 5);
}

TEST(PortProbe, ManyProcessesSharingOneSocketAreOneEntryEach)
{
    const Socket a = listening(AF_INET, "127.0.0.1");
    const Socket b = listening(AF_INET, "127.0.0.1");
    ASSERT_TRUE(a.valid() && b.valid());
    FakeProbe f;
    QList<Core::ProcessSample> processes;
    QList<ListeningPort> expected;
    // Twenty workers of one server share its socket: more than one round of walks.
    for (qint32 pid = 5000; pid < 5020; ++pid) {
        f.proc.linkSocket(pid, 3, a.inode());
        f.proc.link(pid, 4, QStringLiteral("/dev/null"));
        processes << sample(pid, f.uid);
        expected << ListeningPort{a.port(), pid, true, false};
    }
    f.proc.linkSocket(6000, 7, b.inode());
    f.proc.linkSocket(6000, 8, 999999999);                   // a socket that is not listening
    processes << sample(6000, f.uid) << sample(6001, f.uid); // 6001 has no descriptors to read
    expected << ListeningPort{b.port(), 6000, true, false};

    const auto ports = scan(f.probe, processes);

    EXPECT_THAT(ports, ::testing::UnorderedElementsAreArray(expected));
    EXPECT_TRUE(
        std::is_sorted(ports.begin(), ports.end(), [](const auto &x, const auto &y) { return x.port < y.port; }));
}
