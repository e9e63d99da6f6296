#pragma once

#include "Core/NetTop.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// What the network-by-app card reads once per cycle and how it waits between
// cycles: the system's own, or a test's recorded readings and clock.
class NetworkTraffic {
public:
    virtual ~NetworkTraffic() = default;

    // Every process's cumulative bytes received and sent; empty when nothing
    // could be read.
    virtual QCoro::Task<QHash<qint32, Core::NetTop::Counter>> counters() = 0;
    // Forgets what the readings were counted from, so the next one starts a
    // new baseline.
    virtual void dropBaseline() = 0;
    // Seconds on a clock that only goes forward.
    virtual double now() = 0;
    // Waits `duration`, or until `owner` (the reader's view) is destroyed:
    // false then, and the reader stops at once.
    virtual QCoro::Task<bool> sleep(const QObject &owner, std::chrono::milliseconds duration) = 0;
};

// TCP traffic of the user's own processes, read off the GUI thread from the
// kernel's socket table (loopback included), with the steady clock and real
// sleeps.
class SystemNetworkTraffic : public NetworkTraffic {
public:
    // This machine's /proc and the user running the application.
    SystemNetworkTraffic();
    SystemNetworkTraffic(QString procRoot, quint32 uid);
    ~SystemNetworkTraffic() override;

    QCoro::Task<QHash<qint32, Core::NetTop::Counter>> counters() override;
    void dropBaseline() override;
    double now() override;
    QCoro::Task<bool> sleep(const QObject &owner, std::chrono::milliseconds duration) override;

private:
    struct State;
    // Shared with a reading under way, which may outlast this object.
    std::shared_ptr<State> state_;
};
