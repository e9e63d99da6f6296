#include "Ferrowick/features/localhost/HealthChecker.h"

#include "LoopbackSockets.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace LoopbackSockets;

TEST(HealthChecker, AbandoningEndsAProbeOfASilentPortWithoutRecordingIt)
{
    const Server silent(listening(AF_INET, "127.0.0.1"), Server::Mode::Silent);
    ASSERT_TRUE(silent.valid());
    HealthChecker checker;
    auto refresh = checker.refresh({silent.port()});
    // Connected and waiting for an answer that will never come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.accepted() == 1; }, 10000));
    checker.abandon();
    // Waited out, the probe would have recorded a TCP service.
    EXPECT_FALSE(QCoro::waitFor(std::move(refresh)).contains(silent.port()));
    EXPECT_TRUE(QCoro::waitFor(checker.refresh({silent.port()})).isEmpty());
    EXPECT_EQ(silent.accepted(), 1); // nothing is probed once abandoned
}

TEST(HealthChecker, ProbesEveryPortOfARefreshAtOnce)
{
    // Twenty servers that accept and never answer, and an hour's patience:
    // probes made a few at a time would never reach the later servers.
    std::vector<std::unique_ptr<Server>> servers;
    QList<quint16> ports;
    for (int i = 0; i < 20; ++i) {
        servers.push_back(std::make_unique<Server>(listening(AF_INET, "127.0.0.1"), Server::Mode::Silent));
        ASSERT_TRUE(servers.back()->valid());
        ports << servers.back()->port();
    }
    HealthChecker checker(&Core::Date::now, 3600);
    auto refresh = checker.refresh(ports);
    const auto allConnected = [&] {
        return std::all_of(servers.cbegin(), servers.cend(), [](const auto &s) { return s->accepted() == 1; });
    };
    EXPECT_TRUE(QTest::qWaitFor(allConnected, 20000));
    checker.abandon();
    EXPECT_TRUE(QCoro::waitFor(std::move(refresh)).isEmpty());
}
