#pragma once

#include "Ferrowick/engine/SamplerSources.h"

#include <QCoroSignal>
#include <QList>

#include <functional>

// Recorded readings for the sampler: each call is counted, sleeps are
// recorded and finish only when the test releases them.
class FakeSources : public SamplerSources {
    Q_OBJECT
public:
    ProcessReading processes;
    Core::MemoryStats memory = Core::MemoryStats::zero;
    QList<Core::ListeningPort> ports;
    QHash<quint16, Core::PortHealth> health;
    QList<Core::AppDescriptor> apps;
    QSet<qint32> launchd;
    QSet<qint32> session; // the desktop session's own processes
    qint32 own = 4242;

    int portScans = 0;
    int healthRefreshes = 0;
    int appListings = 0;
    int abandons = 0;
    QList<qint64> launchdTicks;
    QList<std::chrono::milliseconds> sleeps;
    QList<QList<quint16>> healthRequests;
    // While set, a process reading waits for `release()`.
    bool holdProcesses = false;
    // Runs as a process reading finishes, as the workspace update does.
    std::function<void()> onProcessReading;

    void release() { emit released(); }

    QCoro::Task<ProcessReading> sampleProcesses() override
    {
        if (holdProcesses)
            co_await qCoro(this, &FakeSources::released);
        if (onProcessReading)
            onProcessReading();
        co_return std::as_const(processes);
    }
    QCoro::Task<Core::MemoryStats> sampleMemory() override { co_return std::as_const(memory); }
    QCoro::Task<std::optional<Core::VitalsSample>> sampleVitals() override { co_return std::nullopt; }
    QCoro::Task<QSet<qint32>> launchdPIDs(qint64 tick) override
    {
        launchdTicks << tick;
        co_return std::as_const(launchd);
    }
    QCoro::Task<QList<Core::ListeningPort>> scanPorts(const QList<Core::ProcessSample> &) override
    {
        ++portScans;
        co_return std::as_const(ports);
    }
    QCoro::Task<QHash<quint16, Core::PortHealth>> refreshHealth(const QList<quint16> &list) override
    {
        ++healthRefreshes;
        healthRequests << list;
        co_return std::as_const(health);
    }
    QList<Core::AppDescriptor> runningApplications() override
    {
        ++appListings;
        return apps;
    }
    QSet<qint32> reaperPIDs() override { return {1}; }
    QSet<qint32> sessionParts() override { return session; }
    quint32 userID() override { return 501; }
    QString homeDirectory() override { return QStringLiteral("/home/dev"); }
    qint32 ownPID() override { return own; }
    QCoro::Task<> sleep(std::chrono::milliseconds d) override
    {
        sleeps << d;
        co_await qCoro(this, &FakeSources::wake);
    }
    void wakeSleeper() { emit wake(); }
    void abandon() override { ++abandons; }

signals:
    void released();
    void wake();
};
