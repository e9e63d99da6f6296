#include "Ferrowick/features/localhost/LANRelay.h"
#include "LoopbackServer.h"
#include "LoopbackSockets.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <mutex>

namespace {

// The relay's "LAN" is a second loopback address, so nothing leaves the
// machine; its IPv6 side is the one IPv6 loopback address there is.
const QString kLan = QStringLiteral("127.0.0.2");

LANRelay::LanLookup lan(int prefixLength = 8)
{
    return [prefixLength] {
        return std::optional(Core::LanAddress::Choice{kLan, prefixLength, QStringLiteral("::1")});
    };
}

// A server on 127.0.0.1 that trusts loopback, as admin consoles and debug
// toolbars do: it answers "admin" to a peer at 127.0.0.1 and "guest" to any
// other, and notes the address each peer came from.
class LoopbackTrustingServer {
public:
    LoopbackTrustingServer()
        : listener_(LoopbackSockets::listening(AF_INET, "127.0.0.1")), stop_(::eventfd(0, EFD_CLOEXEC))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackTrustingServer()
    {
        const quint64 one = 1;
        (void)::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
    quint16 port() const { return listener_.port(); }
    QStringList peers()
    {
        std::lock_guard lock(mutex_);
        return peers_;
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (fds[1].revents & POLLIN))
                return;
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            LoopbackSockets::Socket client(
                ::accept4(listener_.get(), reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC));
            if (!client.valid())
                continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            {
                std::lock_guard lock(mutex_);
                peers_ << QString::fromLatin1(text);
            }
            char request[512];
            (void)::recv(client.get(), request, sizeof request, 0);
            const std::string answer = std::string(text) == "127.0.0.1" ? "admin" : "guest";
            (void)::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    LoopbackSockets::Socket listener_;
    LoopbackSockets::Socket stop_;
    std::mutex mutex_;
    QStringList peers_;
    std::thread thread_;
};

// A client socket from `from` to the relay's LAN side; -1 on failure.
// `receiveBuffer` is set before connecting: shrinking it on a connected
// socket leaves the window already offered larger than the buffer, and the
// segments that overflow it are dropped and resent after ever longer waits.
int connectTo(quint16 port, const char *from = "127.0.0.2", int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, kLan.toLatin1().constData(), &remote.sin_addr);
    // The port is picked at connect, where loopback ports in TIME_WAIT may
    // be reused: thousands of short connections never run out of them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{20, 0}; // a hang fails the test instead of stalling it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

void sendAll(int fd, const std::string &text)
{
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// Everything up to the end of stream; nullopt when the connection was reset
// or timed out instead.
std::optional<std::string> readToEnd(int fd)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return all;
        if (n < 0)
            return errno == ECONNRESET ? std::optional(all) : std::nullopt;
        all.append(buffer, size_t(n));
    }
}

std::string readExactly(int fd, size_t count)
{
    std::string all;
    char buffer[4096];
    while (all.size() < count) {
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - all.size()), 0);
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    return all;
}

quint16 shareOK(LANRelay &relay, quint16 port, bool ipv6 = false)
{
    const LANRelay::ShareResult r = relay.share(port, ipv6).result();
    EXPECT_FALSE(r.error.has_value()) << (r.error ? r.error->errorDescription().toStdString() : "");
    return r.listenPort;
}

bool pairsBecome(LANRelay &relay, quint16 port, int count)
{
    return QTest::qWaitFor([&] { return relay.pairCount(port).result() == count; }, 10000);
}

// The open descriptors, each with what it refers to. Compared as sets: one an
// earlier test's leftover work closes meanwhile is no leak of the relay's.
QSet<QString> openDescriptors()
{
    QSet<QString> out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        // The listing's own descriptor is closed by now and reads as nothing.
        if (const QString target = QFile::symLinkTarget(fds.filePath(fd)); !target.isEmpty())
            out.insert(fd + u' ' + target);
    }
    return out;
}

quint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

} // namespace

TEST(LANRelay, EchoesBothWaysAndPassesAHalfCloseOn)
{
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6 server" : "IPv4 server");
        LoopbackServer server(LoopbackServer::Mode::echo, 0, ipv6);
        ASSERT_NE(server.port(), 0);
        LANRelay relay(lan());
        const quint16 listen = shareOK(relay, server.port(), ipv6);
        EXPECT_NE(listen, 0);
        EXPECT_EQ(relay.bindIP(server.port()).result(), kLan);

        const int fd = connectTo(listen);
        ASSERT_GE(fd, 0);
        sendAll(fd, "ping");
        EXPECT_EQ(readExactly(fd, 4), "ping");
        // The client ends its side and still gets the whole answer, then the end.
        sendAll(fd, "last words");
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(readToEnd(fd), "last words");
        ::close(fd);
        EXPECT_TRUE(pairsBecome(relay, server.port(), 0));
    }
}

// A relayed connection comes from the share's LAN address, not from
// loopback: a server that trusts loopback treats the peer as the remote peer
// it is.
TEST(LANRelay, TheServerSeesItsPeersComeFromTheLANAddress)
{
    LoopbackTrustingServer server;
    ASSERT_NE(server.port(), 0);
    const LoopbackSockets::Socket direct = LoopbackSockets::connectedTo(server.port());
    ASSERT_TRUE(direct.valid());
    ASSERT_EQ(::send(direct.get(), "GET /\r\n", 7, MSG_NOSIGNAL), 7);
    EXPECT_EQ(readToEnd(direct.get()), "admin"); // the stand-in does trust loopback

    LANRelay relay(lan());
    const int fd = connectTo(shareOK(relay, server.port()));
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /admin HTTP/1.0\r\n\r\n");
    EXPECT_EQ(readToEnd(fd), "guest");
    ::close(fd);
    EXPECT_EQ(server.peers(), (QStringList{"127.0.0.1", kLan}));
}

// Where the LAN interface has no IPv6 address, a server that listens on IPv6
// alone could be reached only from loopback: it is not shared.
TEST(LANRelay, AnIPv6OnlyServerNeedsAnIPv6LANAddress)
{
    LoopbackServer server(LoopbackServer::Mode::echo, 0, true);
    LANRelay relay([] { return std::optional(Core::LanAddress::Choice{kLan, 8, {}}); });
    const LANRelay::ShareResult r = relay.share(server.port(), true).result();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->kind, LANRelay::RelayError::Kind::noLANv6);
    EXPECT_EQ(r.error->errorDescription(), "This server listens on IPv6 only, and this computer has no IPv6 address on "
                                           "its network to share it from.");
    EXPECT_EQ(relay.bindIP(server.port()).result(), std::nullopt);
}

TEST(LANRelay, AServerThatClosesAfterAnsweringEndsThePairOnceTheClientCloses)
{
    LoopbackServer server(LoopbackServer::Mode::answerThenClose);
    LANRelay relay(lan());
    const int fd = connectTo(shareOK(relay, server.port()));
    sendAll(fd, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(readToEnd(fd), "answer");
    EXPECT_EQ(relay.pairCount(server.port()).result(), 1); // the client's side is still open
    ::close(fd);
    EXPECT_TRUE(pairsBecome(relay, server.port(), 0));
}

TEST(LANRelay, AClientOfAServerThatIsDownIsClosed)
{
    quint16 downPort = 0;
    {
        LoopbackServer gone(LoopbackServer::Mode::echo);
        downPort = gone.port();
    }
    LANRelay relay(lan());
    const int fd = connectTo(shareOK(relay, downPort));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readToEnd(fd), "");
    ::close(fd);
    EXPECT_TRUE(pairsBecome(relay, downPort, 0));
}

// 100 MB to a client that reads slowly: every byte arrives in order, and the
// relay holds no more than its one chunk per direction meanwhile.
TEST(LANRelay, ALargeTransferToASlowReaderArrivesWholeWithBoundedMemory)
{
    constexpr quint64 total = 100'000'000;
    LoopbackServer server(LoopbackServer::Mode::stream, total);
    LANRelay relay(lan());
    const int fd = connectTo(shareOK(relay, server.port()), "127.0.0.2", 16384);
    ASSERT_GE(fd, 0);
    const quint64 before = residentBytes();
    quint64 peak = before;
    quint64 received = 0;
    quint64 mismatches = 0;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            mismatches += buffer[i] != LoopbackServer::pattern(received + quint64(i));
        received += quint64(n);
        if ((received & 0xFFFFF) < quint64(n))
            peak = std::max(peak, residentBytes());
    }
    EXPECT_EQ(received, total);
    EXPECT_EQ(mismatches, 0u);
    // Far below the 100 MB an unbounded buffer would hold.
    EXPECT_LT(peak - before, 16u * 1024 * 1024);
    ::close(fd);
}

TEST(LANRelay, StoppingClosesOpenPairsAndTheListener)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan());
    const quint16 listen = shareOK(relay, server.port());
    const int fd = connectTo(listen);
    sendAll(fd, "x");
    EXPECT_EQ(readExactly(fd, 1), "x");
    relay.stop(server.port()).waitForFinished();
    EXPECT_EQ(readToEnd(fd), "");
    ::close(fd);
    EXPECT_EQ(connectTo(listen), -1);
    EXPECT_EQ(relay.bindIP(server.port()).result(), std::nullopt);
    relay.stop(server.port()).waitForFinished(); // a port without a relay: nothing happens
}

TEST(LANRelay, PicksItsPort)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan());
    const quint16 preferred = server.port() + LANRelay::portOffset;
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(preferred);
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    const bool preferredFree = ::bind(squatter, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(squatter);
    // Port + 10000 when it is free; sharing twice keeps the one listener.
    const quint16 first = shareOK(relay, server.port());
    if (preferredFree) {
        EXPECT_EQ(first, preferred);
    }
    EXPECT_EQ(shareOK(relay, server.port()), first);
    relay.stop(server.port()).waitForFinished();

    // Someone else holds that port now: the system picks another one.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    a.sin_port = htons(first);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    const quint16 other = shareOK(relay, server.port());
    EXPECT_NE(other, first);
    EXPECT_NE(other, 0);
    const int fd = connectTo(other);
    sendAll(fd, "y");
    EXPECT_EQ(readExactly(fd, 1), "y");
    ::close(fd);
    ::close(holder);
}

TEST(LANRelay, RefusesServicesDebuggersAndNoNetwork)
{
    struct Case {
        const char *name;
        quint16 port;
        LANRelay::RelayError::Kind kind;
        const char *message;
    };
    LANRelay relay(lan());
    for (const Case &c : {
             Case{"database", 5432, LANRelay::RelayError::Kind::knownService,
                  "Postgres isn't shared: it usually trusts local connections without a password, so anyone on the "
                  "network would get full access."},
             Case{"node inspector", 9229, LANRelay::RelayError::Kind::adminEndpoint, nullptr},
             Case{"docker API", 2375, LANRelay::RelayError::Kind::adminEndpoint, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        const LANRelay::ShareResult r = relay.share(c.port, false).result();
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->kind, c.kind);
        if (c.message) {
            EXPECT_EQ(r.error->errorDescription(), c.message);
        }
        EXPECT_EQ(relay.bindIP(c.port).result(), std::nullopt);
    }
    // A port whose table entry is only a guess is shared.
    EXPECT_EQ(LANRelay::refusal(5000), std::nullopt);

    LANRelay offline([] { return std::optional<Core::LanAddress::Choice>(); });
    const LANRelay::ShareResult r = offline.share(3000, false).result();
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->errorDescription(), "This computer isn't on a Wi-Fi or Ethernet network.");
}

TEST(LANRelay, RefusesDebuggedAndDatabaseProcesses)
{
    Core::ProcessSample p;
    p.name = "node";
    p.path = "/usr/bin/node";
    p.arguments = {"node", "--inspect=0.0.0.0:9230", "server.js"};
    EXPECT_EQ(LANRelay::refusal(p)->kind, LANRelay::RelayError::Kind::adminEndpoint);
    p.arguments = {"java", "-agentlib:jdwp=transport=dt_socket", "-jar", "app.jar"};
    EXPECT_EQ(LANRelay::refusal(p)->kind, LANRelay::RelayError::Kind::adminEndpoint);
    p.arguments = {"node", "server.js"};
    EXPECT_EQ(LANRelay::refusal(p), std::nullopt);
    p.name = "redis-server";
    EXPECT_EQ(LANRelay::refusal(p)->kind, LANRelay::RelayError::Kind::knownService);
}

// The servers of HTTP-speaking databases, clusters and container engines,
// however they are started; what only looks like one is shared.
TEST(LANRelay, RefusesTheServersOfDatabaseAndClusterAPIs)
{
    using Kind = LANRelay::RelayError::Kind;
    struct Row {
        const char *name;
        QString comm;
        QString path;
        QStringList arguments;
        std::optional<Kind> kind;
        QString named;
    };
    TestTable::forEach<Row>(
        {
            {"CouchDB in the Erlang VM",
             "beam.smp",
             "/opt/couchdb/erts-13.2/bin/beam.smp",
             {"/opt/couchdb/bin/../erts-13.2/bin/beam.smp", "-K", "true", "--", "-root", "/opt/couchdb/bin/..", "-boot",
              "/opt/couchdb/bin/../releases/3.3.3/couchdb"},
             Kind::knownService,
             "CouchDB"},
            {"Elasticsearch in the JVM",
             "java",
             "/usr/share/elasticsearch/jdk/bin/java",
             {"/usr/share/elasticsearch/jdk/bin/java", "-Xms1g", "-Des.path.home=/usr/share/elasticsearch", "-cp",
              "/usr/share/elasticsearch/lib/*", "org.elasticsearch.bootstrap.Elasticsearch"},
             Kind::knownService,
             "Elasticsearch"},
            {"OpenSearch in the JVM",
             "java",
             "/usr/bin/java",
             {"java", "-cp", "lib/*", "org.opensearch.bootstrap.OpenSearch"},
             Kind::knownService,
             "OpenSearch"},
            {"an API server",
             "kube-apiserver",
             "/usr/local/bin/kube-apiserver",
             {"kube-apiserver", "--secure-port=6443"},
             Kind::knownService,
             "The Kubernetes API"},
            {"kubectl proxy",
             "kubectl",
             "/usr/local/bin/kubectl",
             {"kubectl", "proxy", "--port=8001"},
             Kind::knownService,
             "The Kubernetes API"},
            {"a renamed etcd binary known by its path",
             "etcd-v3",
             "/opt/etcd/etcd",
             {"etcd"},
             Kind::knownService,
             "etcd"},
            {"a Consul agent", "consul", "/usr/bin/consul", {"consul", "agent", "-dev"}, Kind::knownService, "Consul"},
            {"a Vault dev server", "vault", "/usr/bin/vault", {"vault", "server", "-dev"}, Kind::knownService, "Vault"},
            {"InfluxDB", "influxd", "/usr/bin/influxd", {"influxd"}, Kind::knownService, "InfluxDB"},
            {"Prometheus taking orders over HTTP",
             "prometheus",
             "/usr/bin/prometheus",
             {"prometheus", "--web.enable-admin-api"},
             Kind::knownService,
             "The Prometheus admin API"},
            {"a rootless Docker daemon",
             "dockerd",
             "/usr/bin/dockerd",
             {"dockerd", "-H", "tcp://127.0.0.1:23750"},
             Kind::adminEndpoint,
             "The Docker API"},
            {"the Podman API service",
             "podman",
             "/usr/bin/podman",
             {"podman", "system", "service", "tcp:localhost:8888"},
             Kind::adminEndpoint,
             "The Podman API"},

            {"kubectl doing something else",
             "kubectl",
             "/usr/local/bin/kubectl",
             {"kubectl", "port-forward", "svc/web", "8080:80"},
             std::nullopt,
             {}},
            {"Prometheus without the admin API",
             "prometheus",
             "/usr/bin/prometheus",
             {"prometheus", "--config.file=prometheus.yml"},
             std::nullopt,
             {}},
            {"a web app in the JVM", "java", "/usr/bin/java", {"java", "-jar", "shop.jar"}, std::nullopt, {}},
            {"a web app in the Erlang VM",
             "beam.smp",
             "/usr/lib/erlang/bin/beam.smp",
             {"beam.smp", "--", "-root", "/usr/lib/erlang", "-s", "phoenix_shop"},
             std::nullopt,
             {}},
        },
        [](const Row &row) {
            Core::ProcessSample p;
            p.name = row.comm;
            p.path = row.path;
            p.arguments = row.arguments;
            const auto refused = LANRelay::refusal(p);
            ASSERT_EQ(refused.has_value(), row.kind.has_value())
                << (refused ? refused->errorDescription().toStdString() : std::string("shared"));
            if (refused) {
                EXPECT_EQ(refused->kind, *row.kind);
                EXPECT_EQ(refused->name, row.named);
            }
        });
}

TEST(LANRelay, APeerFromOutsideTheSubnetIsClosed)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan(32));
    const quint16 listen = shareOK(relay, server.port());
    const int outsider = connectTo(listen, "127.0.0.3");
    ASSERT_GE(outsider, 0);
    ::send(outsider, "z", 1, MSG_NOSIGNAL);
    EXPECT_EQ(readToEnd(outsider), "");
    ::close(outsider);
    const int insider = connectTo(listen, "127.0.0.2");
    sendAll(insider, "z");
    EXPECT_EQ(readExactly(insider, 1), "z");
    ::close(insider);
}

// Connections opened and dropped in every way a peer can: closed, reset,
// mid-conversation, beyond the pair limit. The relay keeps running and
// gives every descriptor back.
TEST(LANRelay, ChurnLeaksNoDescriptor)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan());
    const quint16 listen = shareOK(relay, server.port());
    const QSet<QString> before = openDescriptors();
    std::vector<int> held;
    for (int i = 0; i < 10000; ++i) {
        const int fd = connectTo(listen);
        ASSERT_GE(fd, 0);
        switch (i % 4) {
        case 0: ::close(fd); break;
        case 1: { // reset
            linger hard{1, 0};
            ::send(fd, "abc", 3, MSG_NOSIGNAL);
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            break;
        }
        case 2:
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
            break;
        case 3: // held open a while: more than the pair limit at once
            held.push_back(fd);
            if (held.size() == 200) {
                for (int h : held)
                    ::close(h);
                held.clear();
            }
            break;
        }
    }
    for (int h : held)
        ::close(h);
    EXPECT_TRUE(pairsBecome(relay, server.port(), 0));
    const QSet<QString> leaked = openDescriptors() - before;
    EXPECT_TRUE(leaked.isEmpty()) << QStringList(leaked.begin(), leaked.end()).join(u", ").toStdString();
    // Still relaying.
    const int fd = connectTo(listen);
    sendAll(fd, "alive");
    EXPECT_EQ(readExactly(fd, 5), "alive");
    ::close(fd);
}

// One peer address may hold only so many pairs; the next one from it is
// closed at once while another address still gets in.
TEST(LANRelay, OnePeerCannotTakeEveryPair)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan());
    const quint16 listen = shareOK(relay, server.port());
    std::vector<int> held;
    for (int i = 0; i < LANRelay::maxPairsPerPeer; ++i) {
        held.push_back(connectTo(listen, "127.0.0.3"));
        ASSERT_GE(held.back(), 0);
    }
    ASSERT_TRUE(pairsBecome(relay, server.port(), LANRelay::maxPairsPerPeer));

    const int extra = connectTo(listen, "127.0.0.3");
    ASSERT_GE(extra, 0);
    EXPECT_EQ(readToEnd(extra), ""); // closed by the relay, not relayed
    ::close(extra);

    const int other = connectTo(listen, "127.0.0.4");
    sendAll(other, "in");
    EXPECT_EQ(readExactly(other, 2), "in");
    sendAll(held.front(), "still");
    EXPECT_EQ(readExactly(held.front(), 5), "still");
    EXPECT_EQ(relay.pairCount(server.port()).result(), LANRelay::maxPairsPerPeer + 1);

    // A pair given back makes room for that peer again.
    ::close(held.back());
    held.pop_back();
    ASSERT_TRUE(pairsBecome(relay, server.port(), LANRelay::maxPairsPerPeer));
    const int again = connectTo(listen, "127.0.0.3");
    sendAll(again, "back");
    EXPECT_EQ(readExactly(again, 4), "back");
    for (int fd : held)
        ::close(fd);
    ::close(again);
    ::close(other);
}

// A pair that moves no byte either way for the idle time-out is closed; one
// that moved a byte within it stays. The relay reads the injected clock.
TEST(LANRelay, AnIdlePairIsClosedAndAnActiveOneIsNot)
{
    using namespace std::chrono;
    std::atomic<steady_clock::rep> ticks{steady_clock::now().time_since_epoch().count()};
    const auto advance = [&](steady_clock::duration by) { ticks += by.count(); };
    LoopbackServer server(LoopbackServer::Mode::echo);
    LANRelay relay(lan(), [&] { return steady_clock::time_point(steady_clock::duration(ticks.load())); });
    const quint16 listen = shareOK(relay, server.port());
    const int idle = connectTo(listen);
    const int active = connectTo(listen);
    for (int fd : {idle, active}) {
        sendAll(fd, "hi");
        EXPECT_EQ(readExactly(fd, 2), "hi");
    }

    advance(LANRelay::idleTimeout - minutes(1));
    sendAll(active, "more");
    EXPECT_EQ(readExactly(active, 4), "more");
    EXPECT_EQ(relay.pairCount(server.port()).result(), 2); // nine minutes idle is not yet too long

    advance(minutes(1));
    EXPECT_EQ(relay.pairCount(server.port()).result(), 1);
    EXPECT_EQ(readToEnd(idle), "");
    sendAll(active, "alive");
    EXPECT_EQ(readExactly(active, 5), "alive");

    // Quiet for the whole time-out since its last byte, it goes too.
    advance(LANRelay::idleTimeout);
    EXPECT_EQ(relay.pairCount(server.port()).result(), 0);
    EXPECT_EQ(readToEnd(active), "");
    ::close(idle);
    ::close(active);
}
