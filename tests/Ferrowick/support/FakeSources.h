#pragma once

#include "Ferrowick/engine/SamplerSources.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSemaphore>

#include <atomic>
#include <functional>

// Recorded readings for the sampler: each call is counted, sleeps are
// recorded and finish only when the test ends them (or the sampler cuts them
// short or stops). The readings are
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
    QSet<qint32> published; // the session's parts made the answer, on the GUI thread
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
    void publishSessionParts(const QSet<qint32> &parts) override { published = parts; }
    quint32 userID() const override { return 501; }
    QString homeDirectory() const override { return QStringLiteral("/home/dev"); }
    qint32 ownPID() const override { return own; }
    // On the worker: recorded, then paused until the test ends the pause.
    void sleep(std::chrono::milliseconds d, PassPause &pause) override
    {
        {
            QMutexLocker lock(&sleepsLock_);
            sleeps_ << d;
            pause_ = &pause;
        }
        pause.wait(std::chrono::hours(24));
    }
    QList<std::chrono::milliseconds> sleeps() const
    {
        QMutexLocker lock(&sleepsLock_);
        return sleeps_;
    }
    // Ends the pause in progress (or the next one) as its time passing would.
    void wakeSleeper()
    {
        QMutexLocker lock(&sleepsLock_);
        if (pause_)
            pause_->end();
    }
    void abandon() override { ++abandons; }

private:
    QSemaphore gate_;
    mutable QMutex sleepsLock_;
    QList<std::chrono::milliseconds> sleeps_;
    PassPause *pause_ = nullptr;
};
