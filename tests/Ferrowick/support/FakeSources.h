#pragma once

#include "Ferrowick/engine/SamplerSources.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QSemaphore>

#include <atomic>
#include <functional>

// Recorded readings for the sampler: each call is counted, sleeps are
// recorded and finish only when the test releases them. The readings are
// taken on the sampler's worker; the test changes them only between passes.
class FakeSources : public QObject, public SamplerSources {
    Q_OBJECT
public:
    ProcessReading processes;
    Core::MemoryStats memory = Core::MemoryStats::zero;
    QSet<qint32> launchd;
    std::optional<qint32> active;
    QSet<qint32> session; // the desktop session's own processes
    qint32 own = 4242;

    int abandons = 0;
    QList<qint64> launchdTicks;
    QList<std::chrono::milliseconds> sleeps;
    // While set, a process reading waits for `release()`.
    std::atomic<bool> holdProcesses = false;
    // Runs on the worker as a process reading finishes.
    std::function<void()> onProcessReading;

    void release() { gate_.release(); }

    std::optional<qint32> activeWindowPid() override { return active; }
    ProcessReading readProcesses(std::optional<qint32>) override
    {
        if (holdProcesses)
            gate_.acquire();
        if (onProcessReading)
            onProcessReading();
        return processes;
    }
    Core::MemoryStats readMemory() override { return memory; }
    QSet<qint32> launchdPIDs(qint64 tick) override
    {
        launchdTicks << tick;
        return launchd;
    }
    QSet<qint32> sessionParts(const QList<Platform::ProcTable::Process> &) override { return session; }
    quint32 userID() const override { return 501; }
    QString homeDirectory() const override { return QStringLiteral("/home/dev"); }
    qint32 ownPID() const override { return own; }
    QCoro::Task<> sleep(const QObject &, std::chrono::milliseconds d) override
    {
        sleeps << d;
        co_await qCoro(this, &FakeSources::wake);
    }
    void wakeSleeper() { emit wake(); }
    void abandon() override { ++abandons; }

signals:
    void wake();

private:
    QSemaphore gate_;
};
