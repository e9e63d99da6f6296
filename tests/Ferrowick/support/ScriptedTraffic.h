#pragma once

#include "Ferrowick/features/vitals/NetworkTraffic.h"
#include "SleepGate.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <functional>

// Traffic readings for the network-by-app card from a script, on a clock the
// test moves. Every call is logged; sleeps, and readings while `holdReads`
// is set, finish only when the test releases them. Reads can also be passed
// on to another source (`passOn`). The card's loop holds the traffic, so a
// wait under way would keep both for good: `finish` ends them once the card
// is gone.
class ScriptedTraffic : public NetworkTraffic {
public:
    QStringList calls;                                    // "read", "sleep <ms>", "drop"
    QList<QHash<qint32, Core::NetTop::Counter>> readings; // handed out in order, then empty ones
    double clock = 1000;
    bool holdReads = false;
    std::shared_ptr<NetworkTraffic> passOn;

    QCoro::Task<QHash<qint32, Core::NetTop::Counter>> counters() override
    {
        calls << QStringLiteral("read");
        if (holdReads)
            co_await reads_.wait();
        if (passOn)
            co_return co_await passOn->counters();
        co_return readings.isEmpty() ? QHash<qint32, Core::NetTop::Counter>{} : readings.takeFirst();
    }
    void dropBaseline() override
    {
        calls << QStringLiteral("drop");
        if (passOn)
            passOn->dropBaseline();
    }
    double now() override { return clock; }
    QCoro::Task<bool> sleep(const QObject &, std::chrono::milliseconds d) override
    {
        calls << QStringLiteral("sleep %1").arg(d.count());
        ++sleeps;
        co_await sleeps_.wait();
        co_return true;
    }

    // Ends the sleep under way, `seconds` later on the clock, and waits
    // until the loop has come round to its next sleep (or has ended).
    bool wake(double seconds)
    {
        clock += seconds;
        const int before = sleeps;
        sleeps_.open();
        return QTest::qWaitFor([&] { return sleeps > before; }, 10000);
    }
    // Lets a held reading finish, and the loop run on from it.
    void releaseRead()
    {
        reads_.open();
        QCoreApplication::processEvents();
    }
    // Ends every wait, now and later, once whatever reads and sleeps here
    // has lost its card; its loop then runs out and lets go of the traffic.
    void finish()
    {
        reads_.close();
        sleeps_.close();
    }

private:
    int sleeps = 0;
    SleepGate reads_;
    SleepGate sleeps_;
};

// For a fixture's tear-down, once its cards are gone: ends the traffic's
// waits and waits until no loop holds the traffic any more.
inline bool finishTraffic(const std::shared_ptr<ScriptedTraffic> &traffic)
{
    traffic->finish();
    return QTest::qWaitFor([&] { return traffic.use_count() == 1; }, 10000);
}
