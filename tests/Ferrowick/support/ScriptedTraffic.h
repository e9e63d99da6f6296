#pragma once

#include "Ferrowick/features/vitals/NetworkTraffic.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QStringList>

#include <functional>

// Traffic readings for the network-by-app card from a script, on a clock the
// test moves. Every call is logged; sleeps, and readings while `holdReads`
// is set, finish only when the test releases them. Reads can also be passed
// on to another source (`passOn`).
class ScriptedTraffic : public QObject, public NetworkTraffic {
    Q_OBJECT
public:
    QStringList calls; // "read", "sleep <ms>", "drop"
    QList<QHash<qint32, Core::NetTop::Counter>> readings; // handed out in order, then empty ones
    double clock = 1000;
    bool holdReads = false;
    std::shared_ptr<NetworkTraffic> passOn;

    QCoro::Task<QHash<qint32, Core::NetTop::Counter>> counters() override
    {
        calls << QStringLiteral("read");
        if (holdReads)
            co_await qCoro(this, &ScriptedTraffic::readReleased);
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
    QCoro::Task<> sleep(std::chrono::milliseconds d) override
    {
        calls << QStringLiteral("sleep %1").arg(d.count());
        ++sleeps;
        co_await qCoro(this, &ScriptedTraffic::woken);
    }

    // Ends the sleep under way, `seconds` later on the clock, and waits
    // until the loop has come round to its next sleep (or has ended).
    bool wake(double seconds)
    {
        clock += seconds;
        const int before = sleeps;
        emit woken();
        return QTest::qWaitFor([&] { return sleeps > before; }, 10000);
    }
    // Lets a held reading finish, and the loop run on from it.
    void releaseRead()
    {
        emit readReleased();
        QCoreApplication::processEvents();
    }

private:
    int sleeps = 0;

signals:
    void woken();
    void readReleased();
};
