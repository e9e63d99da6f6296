#include "Platform/net/TcpRelay.h"

#include "Ferrowick/features/localhost/LoopbackServer.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

using Platform::TcpRelay;

namespace {

// The relay's listening side is a second loopback address, so nothing leaves the machine.
constexpr char kLan[] = "127.0.0.2";

// Runs `job` on the relay's control thread and gives its result.
template <typename F>
auto onRelay(TcpRelay &relay, F job)
{
    std::promise<decltype(job())> result;
    relay.post([&] { result.set_value(job()); });
    return result.get_future().get();
}

quint16 listenOK(TcpRelay &relay, quint16 target)
{
    const auto made = onRelay(relay, [&] {
        return relay.listen(QString::fromLatin1(kLan), 0,
                            {QStringLiteral("127.0.0.1"), target, QString::fromLatin1(kLan)}, {});
    });
    EXPECT_TRUE(std::holds_alternative<quint16>(made));
    return std::holds_alternative<quint16>(made) ? std::get<quint16>(made) : 0;
}

int connectTo(quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, kLan, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{20, 0}; // a stall fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Reads to the end of stream; the bytes received and how many of them differ from the pattern.
std::pair<quint64, quint64> readPattern(int fd)
{
    quint64 received = 0;
    quint64 mismatches = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            mismatches += buffer[size_t(i)] != LoopbackServer::pattern(received + quint64(i));
        received += quint64(n);
    }
    return {received, mismatches};
}

TcpRelay::Options withWorkers(int count)
{
    TcpRelay::Options options;
    options.workers = count;
    return options;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

// Fifty streams at once over several workers: each arrives whole and in order.
TEST(TcpRelay, ManyParallelStreamsCarryEveryByteInOrder)
{
    constexpr quint64 each = 4'000'000;
    constexpr int streams = 50;
    LoopbackServer server(LoopbackServer::Mode::stream, each);
    TcpRelay relay(withWorkers(4));
    const quint16 listen = listenOK(relay, server.port());
    std::vector<std::future<std::pair<quint64, quint64>>> results;
    for (int i = 0; i < streams; ++i) {
        results.push_back(std::async(std::launch::async, [listen] {
            const int fd = connectTo(listen);
            const auto got = readPattern(fd);
            ::close(fd);
            return got;
        }));
    }
    for (auto &r : results) {
        const auto [received, mismatches] = r.get();
        EXPECT_EQ(received, each);
        EXPECT_EQ(mismatches, 0u);
    }
}

// A peer that stops reading holds back only its own pair: another pair on
// the same worker thread carries its whole stream meanwhile.
TEST(TcpRelay, AReaderThatStopsDoesNotStallTheOtherPairsOfItsThread)
{
    constexpr quint64 each = 32'000'000;
    LoopbackServer server(LoopbackServer::Mode::stream, each);
    TcpRelay relay(withWorkers(1));
    const quint16 listen = listenOK(relay, server.port());
    const int stalled = connectTo(listen, 16384);
    ASSERT_GE(stalled, 0);
    char first = 0;
    ASSERT_EQ(::recv(stalled, &first, 1, 0), 1); // its pair is running, and is then left unread
    const int reader = connectTo(listen);
    const auto [received, mismatches] = readPattern(reader);
    EXPECT_EQ(received, each);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(onRelay(relay, [&] { return relay.pairCount(listen); }), 2); // the stalled one still open
    ::close(reader);
    ::close(stalled);
}

// Closing a listener closes its pairs on every worker before it returns,
// and every descriptor the pairs held is given back.
TEST(TcpRelay, ClosingAListenerEndsItsPairsOnEveryWorker)
{
    LoopbackServer server(LoopbackServer::Mode::echo);
    TcpRelay relay(withWorkers(3));
    const quint16 listen = listenOK(relay, server.port());
    const int before = openDescriptors();
    std::vector<int> clients;
    for (int i = 0; i < 9; ++i) {
        clients.push_back(connectTo(listen));
        ASSERT_GE(clients.back(), 0);
        ASSERT_EQ(::send(clients.back(), "x", 1, MSG_NOSIGNAL), 1);
        char c = 0;
        ASSERT_EQ(::recv(clients.back(), &c, 1, 0), 1); // relayed: the pair is set up
    }
    EXPECT_EQ(onRelay(relay, [&] { return relay.pairCount(listen); }), 9);
    onRelay(relay, [&] {
        relay.close(listen);
        return 0;
    });
    EXPECT_EQ(onRelay(relay, [&] { return relay.pairCount(listen); }), 0);
    for (int fd : clients) {
        char c = 0;
        EXPECT_LE(::recv(fd, &c, 1, 0), 0);
        ::close(fd);
    }
    // The listener's too; the server closes its ends as it reads theirs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openDescriptors() == before - 1; }, 10000)) << openDescriptors();
    EXPECT_EQ(connectTo(listen), -1);
}

namespace {

// A target the test holds both ends of: a listener on 127.0.0.1 whose
// connections the test accepts itself, so each side can end, reset or stop
// reading at a moment the test chooses.
class Target {
public:
    Target()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Target() { ::close(fd_); }
    quint16 port() const { return port_; }
    // The relay's connection to the target, with the same stall limit as a client's.
    int accept() const
    {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return fd;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

std::string readToEnd(int fd)
{
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, size_t(n));
    return got;
}

bool pairsBecome(TcpRelay &relay, quint16 listen, int count)
{
    return QTest::qWaitFor([&] { return onRelay(relay, [&] { return relay.pairCount(listen); }) == count; }, 10000);
}

} // namespace

// Either side may end its half first: the end reaches the other side, the
// other half keeps carrying bytes, and the pair closes once both have ended.
TEST(TcpRelay, AHalfCloseIsPassedOnInEitherOrder)
{
    for (bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "client ends first" : "server ends first");
        Target target;
        TcpRelay relay(withWorkers(1));
        const quint16 listen = listenOK(relay, target.port());
        const int client = connectTo(listen);
        ASSERT_GE(client, 0);
        const int server = target.accept();
        ASSERT_GE(server, 0);
        const int first = clientFirst ? client : server;
        const int second = clientFirst ? server : client;

        ASSERT_TRUE(sendAll(first, "last words"));
        ::shutdown(first, SHUT_WR);
        EXPECT_EQ(readToEnd(second), "last words");
        ASSERT_TRUE(sendAll(second, "the answer"));
        EXPECT_EQ(onRelay(relay, [&] { return relay.pairCount(listen); }), 1);
        ::shutdown(second, SHUT_WR);
        EXPECT_EQ(readToEnd(first), "the answer");
        EXPECT_TRUE(pairsBecome(relay, listen, 0));
        ::close(client);
        ::close(server);
    }
}

// The server sends its answer and resets the connection while much of the
// answer is still held by the relay for a client that reads slowly; the
// client then writes once more, which can no longer be delivered. The bytes
// the server handed over still reach the client, whole and in order, before
// its end of stream.
TEST(TcpRelay, BytesHeldForAPeerOutliveTheOtherSideGoingAway)
{
    constexpr quint64 total = 200'000;
    Target target;
    TcpRelay relay(withWorkers(1));
    const quint16 listen = listenOK(relay, target.port());
    const int client = connectTo(listen, 4096);
    ASSERT_GE(client, 0);
    const int server = target.accept();
    ASSERT_GE(server, 0);

    std::string answer(total, '\0');
    for (quint64 i = 0; i < total; ++i)
        answer[i] = LoopbackServer::pattern(i);
    ASSERT_TRUE(sendAll(server, answer));
    // Every byte has left the server: what the client has not read yet is the relay's.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            int queued = -1;
            return ::ioctl(server, SIOCOUTQ, &queued) == 0 && queued == 0;
        },
        10000));
    // A byte the server never reads makes its close a reset.
    ASSERT_TRUE(sendAll(client, "x"));
    pollfd pending{server, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 10000), 1);
    ::close(server);
    ASSERT_TRUE(sendAll(client, "y")); // taken by the relay, which cannot pass it on

    const auto [received, mismatches] = readPattern(client);
    EXPECT_EQ(received, total);
    EXPECT_EQ(mismatches, 0u);
    ::close(client);
    EXPECT_TRUE(pairsBecome(relay, listen, 0));
}
