/*
 * Runs the loopback probe against small local servers: one that answers, a port that refuses and
 * one that stays silent. The last probe runs on a second thread, so that this one can abandon it
 * while it waits.
 */
#include "Platform/net/LoopbackProbe.h"

#include "Ferrowick/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace LoopbackSockets;
using Platform::LoopbackProbe::Family;
using Outcome = Platform::LoopbackProbe::Outcome;

namespace {
const QByteArray request = "GET / HTTP/1.0\r\n\r\n";
} // namespace

TEST(LoopbackProbe, AsksOnceAndReadsTheFirstAnswer)
{
    const Server http(listening(AF_INET, "127.0.0.1"), Server::Mode::Answer, "HTTP/1.1 204 No Content\r\n\r\n");
    ASSERT_TRUE(http.valid());
    const auto outcome = Platform::LoopbackProbe::ask(http.port(), Family::IPv4, request, std::chrono::seconds(10));
    EXPECT_EQ(outcome, Outcome::bytes("HTTP/1.1 204 No Content\r\n\r\n"));
    EXPECT_EQ(http.accepted(), 1);

    const Socket closed = bound(AF_INET, "127.0.0.1", 0, true, false);
    EXPECT_EQ(Platform::LoopbackProbe::ask(closed.port(), Family::IPv4, request, std::chrono::seconds(10)),
              Outcome::refused());
}

TEST(LoopbackProbe, AnAbandonedProbeEndsAtOnceWithNothing)
{
    const Server silent(listening(AF_INET, "127.0.0.1"), Server::Mode::Silent);
    ASSERT_TRUE(silent.valid());
    Platform::CancelEvent abandon;
    // An hour's patience: only abandoning can end this probe.
    auto probe = std::async(std::launch::async, [&] {
        return Platform::LoopbackProbe::ask(silent.port(), Family::IPv4, request, std::chrono::hours(1), &abandon);
    });
    // Abandoning has to hit a probe that is already connected and waiting. Without this wait the
    // event could be set before the probe had begun, and the test would show only that an early
    // cancel works.
    while (silent.accepted() == 0)
        std::this_thread::yield();
    abandon.set();
    ASSERT_EQ(probe.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(probe.get(), std::nullopt);
}
