/*
 * Raises real termination signals in the test process and checks that the handler passes each on
 * as a Qt signal carrying its number. It then checks that destroying the handler puts back the
 * disposition found before.
 */
#include "Platform/TerminationSignals.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

TEST(TerminationSignals, EachSignalArrivesAsAQtSignal)
{
    Platform::TerminationSignals handler;
    ASSERT_TRUE(handler.isInstalled());
    QSignalSpy received(&handler, &Platform::TerminationSignals::received);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(number), 0); // to this test process only
        // wait() counts only emissions made while it runs, so the Qt signal must come through the
        // event loop.
        ASSERT_TRUE(received.wait(5000));
        EXPECT_EQ(received.takeFirst().at(0).toInt(), number);
    }
}

TEST(TerminationSignals, PreviousDispositionIsRestored)
{
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        Platform::TerminationSignals handler;
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
