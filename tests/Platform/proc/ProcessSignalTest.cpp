/*
 * Sends signals to live child processes and checks the outcome that comes back. A target is named
 * by its pid together with its start ticks, so each test first reads the child's ticks from the
 * process table. The tests cover pids that are refused outright, ticks that do not match, and
 * delivery through both kinds of pin.
 */
#include "Platform/proc/ProcessSignal.h"

#include "Platform/proc/ProcTable.h"
#include "Platform/support/SleepingChild.h"
#include "common/Table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using Platform::ProcessSignal::Outcome;
using Platform::ProcessSignal::Pin;
using Platform::ProcessSignal::Result;
namespace ProcessSignal = Platform::ProcessSignal;
namespace ProcTable = Platform::ProcTable;

TEST(ProcessSignal, RefusesInitOwnPidAndProtectedPids)
{
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const auto ticks = ProcTable::readStartTicks(child.pid());
    ASSERT_TRUE(ticks.has_value());

    const Result refused{Outcome::refused, 0};
    const auto self = qint32(::getpid());
    const auto ownTicks = ProcTable::readStartTicks(self).value_or(0);
    // Signal 0 would be harmless, but nothing may get even that far.
    EXPECT_EQ(ProcessSignal::send(1, 0, 0), refused);
    EXPECT_EQ(ProcessSignal::send(0, 0, 0), refused);
    EXPECT_EQ(ProcessSignal::send(-5, 0, 0), refused);
    // Our own ticks are passed, so a mismatch is not what stops the call.
    EXPECT_EQ(ProcessSignal::send(self, ownTicks, SIGTERM), refused);
    // Pid and ticks are both right here; only the protected set in the last argument stands
    // between the child and SIGTERM.
    EXPECT_EQ(ProcessSignal::send(child.pid(), *ticks, SIGTERM, {child.pid()}), refused);
    EXPECT_EQ(child.process.state(), QProcess::Running);
}

TEST(ProcessSignal, SkipsStaleStartTicksAndVanishedProcesses)
{
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const auto ticks = ProcTable::readStartTicks(child.pid());
    ASSERT_TRUE(ticks.has_value());

    for (const Pin pin : {Pin::pidfd, Pin::procDirectory}) {
        // One tick off in either direction is enough to be skipped: the ticks must match exactly,
        // not roughly.
        EXPECT_EQ(ProcessSignal::send(child.pid(), *ticks + 1, SIGTERM, {}, pin),
                  (Result{Outcome::skippedIdentity, 0}));
        EXPECT_EQ(ProcessSignal::send(child.pid(), *ticks - 1, SIGKILL, {}, pin),
                  (Result{Outcome::skippedIdentity, 0}));
    }
    // With no event loop running, QProcess learns of an exit only when asked to wait; without this
    // call state() could still say Running for a dead child.
    EXPECT_FALSE(child.process.waitForFinished(0));
    EXPECT_EQ(child.process.state(), QProcess::Running);

    // Once reaped the pid names nothing; were it reused, the ticks would
    // differ. Either way nothing is signalled.
    const qint32 gone = child.pid();
    child.process.kill();
    // Waiting also reaps the child. Until then a killed child stays a zombie that keeps its pid
    // and its start ticks.
    ASSERT_TRUE(child.process.waitForFinished(10000));
    for (const Pin pin : {Pin::pidfd, Pin::procDirectory})
        EXPECT_EQ(ProcessSignal::send(gone, *ticks, SIGTERM, {}, pin), (Result{Outcome::skippedIdentity, 0}));
}

TEST(ProcessSignal, SignalsOurChildWithTheRightTicks)
{
    for (const Pin pin : {Pin::pidfd, Pin::procDirectory}) {
        SCOPED_TRACE(pin == Pin::pidfd ? "pidfd" : "proc directory");
        // A new child for each pin, since the signal ends the one before.
        SleepingChild child;
        ASSERT_TRUE(child.started);
        const auto ticks = ProcTable::readStartTicks(child.pid());
        ASSERT_TRUE(ticks.has_value());
        EXPECT_EQ(ProcessSignal::send(child.pid(), *ticks, SIGTERM, {}, pin), (Result{Outcome::sent, 0}));
        ASSERT_TRUE(child.process.waitForFinished(10000));
        // QProcess reports death by a signal as CrashExit, so a child that simply ran to its end
        // would not pass.
        EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit);
    }
}
