/*
 * Tests how local ports are probed, classified and remembered. The first group replaces the
 * network and clock with FakeNetwork, so ages, refusals and overlapping calls can be set exactly;
 * the second runs the real TCP probe against small servers on loopback. In both, a port list goes
 * through refresh, which blocks until the checker's coroutine ends, and the returned health is
 * compared together with the connection attempts made. Probes can run on other threads, so the
 * helpers guard their records with a mutex.
 */
#include "Ferrowick/features/localhost/HealthChecker.h"

#include "Core/KnownService.h"
#include "LoopbackSockets.h"
#include "common/Table.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>

namespace Core {
// GoogleTest finds PrintTo through the namespace of its argument, so it has to live in Core;
// failed comparisons then show the summary.
void PrintTo(const PortHealth &h, std::ostream *os) { *os << h.summary().toStdString(); }
} // namespace Core

using namespace LoopbackSockets;
using Core::PortHealth;
using Family = HealthChecker::Family;
using ProbeOutcome = HealthChecker::ProbeOutcome;

namespace {

const QByteArray okReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// Waits for the result, so calls through this helper run one after another. A test that needs two
// refreshes at once must call checker.refresh itself.
QHash<quint16, PortHealth> refresh(HealthChecker &checker, const QList<quint16> &ports)
{
    return QCoro::waitFor(checker.refresh(ports));
}

// The real TCP probe, with a record of the checker's own attempts. A test's
// listener is open to every program of this user, and another one may
// connect to it meanwhile (a running copy of this application probes new
// listeners at once), so the checker's connections are counted here rather
// than at the listener.
struct CountedProbe {
    std::mutex mutex;
    QList<std::pair<quint16, Family>> attempts;

    HealthChecker::TcpProbe probe()
    {
        // The probe keeps a pointer to this object, so declare it before the checker that uses it.
        return [this](quint16 port, Family family, double timeout) {
            {
                // The inner block drops the lock before the real probe runs, which may wait for
                // its whole time-out.
                std::lock_guard lock(mutex);
                attempts.append({port, family});
            }
            return HealthChecker::tcpProbe(port, family, timeout);
        };
    }
    QList<std::pair<quint16, Family>> taken()
    {
        // Returns a copy made under the lock, so the caller can read it freely.
        std::lock_guard lock(mutex);
        return attempts;
    }
};

// Stands in for the network: answers each attempt from a table and records it.
// An attempt on the `held` port waits until it is released.
struct FakeNetwork {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    quint16 held = 0;
    QList<std::pair<quint16, Family>> attempts;
    QHash<std::pair<quint16, int>, ProbeOutcome> answers; // (port, family) -> outcome; default HTTP 200
    // Atomic because the test changes it while the checker may read the clock from another thread.
    std::atomic<double> now{5000};

    ProbeOutcome attempt(quint16 port, Family family)
    {
        std::unique_lock lock(mutex);
        // Recorded before any waiting, so an attempt that is still held counts too.
        attempts.append({port, family});
        // While it waits, the condition variable gives up the mutex, so attemptsOn, release and
        // probes of other ports can go on. With `holding` false the wait returns at once.
        if (port == held)
            released.wait(lock, [this] { return !holding; });
        return answers.value({port, int(family)}, ProbeOutcome::bytes(okReply));
    }

    int attemptsOn(quint16 port)
    {
        std::lock_guard lock(mutex);
        return int(
            std::count_if(attempts.cbegin(), attempts.cend(), [port](const auto &a) { return a.first == port; }));
    }

    // Call this before the refresh that is to be held; an attempt already answered is not
    // affected.
    void hold(quint16 port)
    {
        std::lock_guard lock(mutex);
        held = port;
        holding = true;
    }

    void release()
    {
        {
            // The flag changes under the lock, so a probe that is just about to wait cannot miss
            // it. Notifying after the block lets the woken thread take the mutex without waiting
            // for this one. `held` stays set, but later attempts pass.
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }

    HealthChecker::Clock clock()
    {
        return [this] { return Core::Date{now.load()}; };
    }
    HealthChecker::TcpProbe probe()
    {
        // The time-out is ignored: a time-out is one of the answers in the table, not time really
        // spent.
        return [this](quint16 port, Family family, double) { return attempt(port, family); };
    }
};

// A loopback port where nothing listens: bound on both families, never listening.
struct ClosedPort {
    // Keeping the port bound stops other programs from taking it, while connections to it are
    // refused. v6 reuses the number chosen for v4, so v4 must stay declared first.
    Socket v4 = bound(AF_INET, "127.0.0.1", 0, true, false);
    Socket v6 = v4.valid() ? bound(AF_INET6, "::1", v4.port(), true, false) : Socket{};
    quint16 port() const { return v4.port(); }
};

} // namespace

TEST(HealthChecker, StartsWithTheFixedTimeOut)
{
    HealthChecker checker;
    EXPECT_EQ(checker.timeout(), 1.5);
}

TEST(HealthChecker, ReusesAResultUntilItHasAged)
{
    struct Row {
        const char *name;
        ProbeOutcome first;
        double age;
        bool probedAgain;
    };
    const ProbeOutcome http = ProbeOutcome::bytes(okReply);
    // Healthy results and silent services last 30 s, unhealthy ones 10 s, and the limit itself
    // still counts as fresh. A negative age means the clock went backwards; the result is then
    // probed again, or it could stay fresh for an hour or more.
    TestTable::forEach<Row>(
        {
            {"healthy at 25 s", http, 25, false},
            {"healthy at exactly 30 s", http, 30, false},
            {"healthy past 30 s", http, 30.5, true},
            {"unhealthy at exactly 10 s", ProbeOutcome::timeout(), 10, false},
            {"unhealthy at 11 s", ProbeOutcome::timeout(), 11, true},
            {"silent service at 29 s", ProbeOutcome::silent(), 29, false},
            {"silent service at 31 s", ProbeOutcome::silent(), 31, true},
            {"clock set back an hour", http, -3600, true},
        },
        [](const Row &row) {
            FakeNetwork net;
            // Setting IPv4 alone is enough, because no row is refused and IPv6 is therefore not
            // asked.
            net.answers.insert({4100, int(Family::IPv4)}, row.first);
            HealthChecker checker(net.clock(), net.probe());
            const PortHealth first = refresh(checker, {4100}).value(4100);
            net.now = net.now + row.age;
            const auto second = refresh(checker, {4100});
            EXPECT_EQ(net.attemptsOn(4100), row.probedAgain ? 2 : 1);
            // The fake gives the same answer each time, so only the number of attempts tells a
            // reused result from a new one.
            EXPECT_EQ(second.value(4100), first); // the same answer either way
        });
}

TEST(HealthChecker, AsksIPv6OnlyWhenIPv4IsRefused)
{
    struct Row {
        const char *name;
        ProbeOutcome v4;
        ProbeOutcome v6;
        QList<Family> attempts;
        PortHealth health;
    };
    // Only a refusal leads on to IPv6. In the time-out row IPv6 would answer with 200, so asking
    // it by mistake would show up as healthy.
    TestTable::forEach<Row>(
        {
            {"v4 answers",
             ProbeOutcome::bytes(okReply),
             ProbeOutcome::refused(),
             {Family::IPv4},
             PortHealth::healthy(200)},
            {"v4 refused, v6 answers",
             ProbeOutcome::refused(),
             ProbeOutcome::bytes(okReply),
             {Family::IPv4, Family::IPv6},
             PortHealth::healthy(200)},
            {"both refused",
             ProbeOutcome::refused(),
             ProbeOutcome::refused(),
             {Family::IPv4, Family::IPv6},
             PortHealth::unhealthy("Connection refused")},
            {"v4 times out: no v6",
             ProbeOutcome::timeout(),
             ProbeOutcome::bytes(okReply),
             {Family::IPv4},
             PortHealth::unhealthy("No answer")},
        },
        [](const Row &row) {
            FakeNetwork net;
            net.answers.insert({4200, int(Family::IPv4)}, row.v4);
            net.answers.insert({4200, int(Family::IPv6)}, row.v6);
            HealthChecker checker(net.clock(), net.probe());
            EXPECT_EQ(refresh(checker, {4200}).value(4200), row.health);
            QList<Family> families;
            // Read without the lock, which is fine here because refresh has returned and no probe
            // is left running.
            for (const auto &a : net.attempts)
                families << a.second;
            EXPECT_EQ(families, row.attempts);
        });
}

TEST(HealthChecker, NeverConnectsToAWellKnownServicePort)
{
    FakeNetwork net;
    HealthChecker checker(net.clock(), net.probe());
    // 5432 gets its answer from the table of known services without any connection, while 5000 is
    // probed like an ordinary port.
    const auto health = refresh(checker, {5432, 5000});
    EXPECT_EQ(health.value(5432), PortHealth::service("Postgres"));
    EXPECT_EQ(net.attemptsOn(5432), 0);
    EXPECT_EQ(net.attemptsOn(5000), 1); // a guessed name does not count
}

TEST(HealthChecker, ForgetsADroppedPortAndProbesItAtOnceWhenListedAgain)
{
    FakeNetwork net;
    HealthChecker checker(net.clock(), net.probe());
    EXPECT_EQ(refresh(checker, {4300, 4301}).size(), 2);
    // Leaving 4301 out of the list is what forgets it. The clock never moves in this test, so age
    // cannot explain the second probe of 4301 below.
    EXPECT_EQ(refresh(checker, {4300}).keys(), QList<quint16>{4300});
    EXPECT_EQ(refresh(checker, {4300, 4301}).size(), 2);
    EXPECT_EQ(net.attemptsOn(4300), 1);
    EXPECT_EQ(net.attemptsOn(4301), 2);
    // An empty list forgets every port, so 4300 is probed a second time afterwards.
    EXPECT_TRUE(refresh(checker, {}).isEmpty());
    refresh(checker, {4300});
    EXPECT_EQ(net.attemptsOn(4300), 2);
}

TEST(HealthChecker, OverlappingRefreshesNeverProbeOnePortTwice)
{
    FakeNetwork net;
    net.hold(4400);
    HealthChecker checker(net.clock(), net.probe());

    // Kept as a task and not waited for, because it cannot finish until the probe of 4400 is
    // released.
    auto first = checker.refresh({4400, 4401});
    // The second call starts while the first one's probe of 4400 is held:
    // it finishes without waiting and without a result for 4400 yet.
    const auto second = refresh(checker, {4400, 4401});
    EXPECT_FALSE(second.contains(4400));
    // At most one, not exactly one: the held probe may not have reached the fake network yet.
    EXPECT_LE(net.attemptsOn(4400), 1);

    // Must come before waiting for `first`, which would otherwise never end.
    net.release();
    const auto firstResult = QCoro::waitFor(first);
    EXPECT_EQ(firstResult.value(4400), PortHealth::healthy(200));
    EXPECT_EQ(firstResult.value(4401), PortHealth::healthy(200));
    // The clock has not moved, so this third refresh is answered from stored results and the
    // counts below stay at one.
    EXPECT_EQ(refresh(checker, {4400, 4401}).size(), 2);
    EXPECT_EQ(net.attemptsOn(4400), 1);
    EXPECT_EQ(net.attemptsOn(4401), 1);
}

// --- against servers this test runs on loopback --------------------------

TEST(HealthChecker, ClassifiesLoopbackServers)
{
    const Server http(listening(AF_INET, "127.0.0.1"), Server::Mode::Answer, okReply);
    const Server error(listening(AF_INET, "127.0.0.1"), Server::Mode::Answer,
                       "HTTP/1.1 503 Service Unavailable\r\n\r\n");
    const Server greeting(listening(AF_INET, "127.0.0.1"), Server::Mode::Answer, "SSH-2.0-test\r\n");
    const ClosedPort closed;
    ASSERT_TRUE(http.valid() && error.valid() && greeting.valid() && closed.v4.valid());

    CountedProbe tcp;
    HealthChecker checker(&Core::Date::now, tcp.probe());
    // The four servers cover success, an HTTP error, a greeting that is not HTTP, and a refusal.
    // Attempts add up to 1 + 1 + 1 + 2 = 5.
    const auto health = refresh(checker, {http.port(), error.port(), greeting.port(), closed.port()});

    EXPECT_EQ(health.value(http.port()), PortHealth::healthy(200));
    EXPECT_EQ(health.value(error.port()), PortHealth::unhealthy("HTTP 503"));
    EXPECT_EQ(health.value(greeting.port()), PortHealth::service("SSH"));
    EXPECT_EQ(health.value(closed.port()), PortHealth::unhealthy("Connection refused"));
    EXPECT_EQ(tcp.taken().size(), 5); // one attempt each; the closed port on both loopbacks
    // At least one and not exactly one, since other programs may connect to this port as well.
    EXPECT_GE(http.accepted(), 1);
}

TEST(HealthChecker, ASilentListenerIsATcpService)
{
    const Server silent(listening(AF_INET, "127.0.0.1"), Server::Mode::Silent);
    ASSERT_TRUE(silent.valid());
    CountedProbe tcp;
    HealthChecker checker(&Core::Date::now, tcp.probe());
    // Waits out the 1.5 s receive time-out of the probe.
    EXPECT_EQ(refresh(checker, {silent.port()}).value(silent.port()), PortHealth::service("TCP service"));
    // Silence is an answer: no second attempt, not even over IPv6.
    EXPECT_EQ(tcp.taken(), (QList<std::pair<quint16, Family>>{{silent.port(), Family::IPv4}}));
    // The listener's own count may include strangers, so it only shows that the checker's
    // connection arrived.
    EXPECT_GE(silent.accepted(), 1);
}

TEST(HealthChecker, ReachesAnIPv6OnlyServerAfterIPv4IsRefused)
{
    // Hold the IPv4 port without listening, so IPv4 is refused for certain.
    const Socket v4Held = bound(AF_INET, "127.0.0.1", 0, true, false);
    ASSERT_TRUE(v4Held.valid());
    // Uses the port number held on IPv4, so that both families share one port and the first
    // attempt is sure to fail.
    Socket v6 = listening(AF_INET6, "::1", v4Held.port(), true);
    if (!v6.valid())
        GTEST_SKIP() << "no IPv6 loopback here";
    // The server takes over the socket; after the move `v6` must not be used any more.
    const Server server(std::move(v6), Server::Mode::Answer, okReply);

    CountedProbe tcp;
    HealthChecker checker(&Core::Date::now, tcp.probe());
    EXPECT_EQ(refresh(checker, {server.port()}).value(server.port()), PortHealth::healthy(200));
    EXPECT_EQ(tcp.taken(),
              (QList<std::pair<quint16, Family>>{{server.port(), Family::IPv4}, {server.port(), Family::IPv6}}));
    EXPECT_GE(server.accepted(), 1);
}

TEST(HealthChecker, AWellKnownServicePortReceivesNoConnection)
{
    Socket listener;
    quint16 port = 0;
    for (auto it = Core::KnownService::byPort().cbegin(); it != Core::KnownService::byPort().cend(); ++it) {
        // Low ports usually need special rights to listen on, and ports without a name here would
        // be probed like any other. The loop stops at the first one that can be opened.
        if (it.key() <= 1024 || !Core::KnownService::name(it.key()))
            continue;
        listener = listening(AF_INET, "127.0.0.1", it.key());
        if (listener.valid()) {
            port = it.key();
            break;
        }
    }
    if (!listener.valid())
        GTEST_SKIP() << "every well-known service port is taken here";

    HealthChecker checker;
    // Taking the value of name() is allowed because the loop kept only ports that have one.
    EXPECT_EQ(refresh(checker, {port}).value(port), PortHealth::service(*Core::KnownService::name(port)));
    // The listener never accepts, so a connection made during the refresh would still be waiting
    // here.
    EXPECT_FALSE(hasPendingConnection(listener));
}

TEST(HealthChecker, TcpProbeTakesOneReceiveOfAtMost256Bytes)
{
    // 17 + 1000 = 1017 bytes, well over what a single receive may take.
    const QByteArray longAnswer = "HTTP/1.1 200 OK\r\n" + QByteArray(1000, 'x');
    const Server server(listening(AF_INET, "127.0.0.1"), Server::Mode::Answer, longAnswer);
    ASSERT_TRUE(server.valid());

    const ProbeOutcome outcome = HealthChecker::tcpProbe(server.port(), Family::IPv4, 1.5);

    const auto *bytes = std::get_if<ProbeOutcome::Bytes>(&outcome.value);
    ASSERT_NE(bytes, nullptr);
    // TCP may deliver less than was asked for, so the test accepts 1 to 256 bytes and then checks
    // that they are the start of the answer.
    EXPECT_GE(bytes->data.size(), 1);
    EXPECT_LE(bytes->data.size(), 256);
    EXPECT_TRUE(longAnswer.startsWith(bytes->data));
}
