/*
 * Checks that termination signals sent to the process come out as Qt signals, and that the handler
 * object leaves the process as it found it. Dispositions belong to the whole process, so the tests
 * that change SIGHUP save what they inherited and put it back at the end.
 */
#include "Platform/session/TerminationSignals.h"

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
        // raise returns once the signal has been handled, but the Qt signal follows from the event
        // loop, which wait runs.
        ASSERT_TRUE(received.wait(5000));
        EXPECT_EQ(received.takeFirst().at(0).toInt(), number);
    }
}

TEST(TerminationSignals, PreviousDispositionIsRestored)
{
    // Start from the default, whatever the test runner inherited.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction inherited {};
    ::sigaction(SIGHUP, &byDefault, &inherited);
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        Platform::TerminationSignals handler;
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        // Without this the check after the block would prove nothing, as it would also hold if no
        // handler had been installed.
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ::sigaction(SIGHUP, &inherited, nullptr);
}

TEST(TerminationSignals, ASignalIgnoredAtStartStaysIgnored)
{
    // As `nohup` leaves SIGHUP for the program it starts.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction inherited {};
    ::sigaction(SIGHUP, &ignore, &inherited);
    {
        Platform::TerminationSignals handler;
        ASSERT_TRUE(handler.isInstalled());
        QSignalSpy received(&handler, &Platform::TerminationSignals::received);
        ASSERT_EQ(::raise(SIGHUP), 0);
        // SIGTERM also serves as a marker: had SIGHUP been caught, it would show up as the first
        // entry or as one left over.
        ASSERT_EQ(::raise(SIGTERM), 0); // still handled
        ASSERT_TRUE(received.wait(5000));
        EXPECT_EQ(received.takeFirst().at(0).toInt(), SIGTERM);
        EXPECT_TRUE(received.isEmpty());
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
    }
    ::sigaction(SIGHUP, &inherited, nullptr);
}
