#include "Ferrowick/engine/probes/HealthChecker.h"

#include "LoopbackSockets.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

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
