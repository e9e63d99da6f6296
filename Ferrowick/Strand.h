#pragma once

#include <QFuture>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// A serial executor: work handed to it runs one item at a time, in order, on
// one background thread. Workers that own state (the probes, the health
// checker, the history store) keep that state behind a strand and touch it
// only from work run there; callers on the GUI thread `co_await` the future.
class Strand {
public:
    explicit Strand(const QString &name = {})
    {
        pool_.setMaxThreadCount(1);
        pool_.setExpiryTimeout(-1);
        if (!name.isEmpty())
            pool_.setObjectName(name);
    }
    ~Strand() { pool_.waitForDone(); }
    Strand(const Strand &) = delete;
    Strand &operator=(const Strand &) = delete;

    // The lock keeps items apart even when a synchronous waitForFinished()
    // runs a queued item on the waiting thread.
    template <typename F> auto run(F &&f)
    {
        return QtConcurrent::run(&pool_, [this, fn = std::forward<F>(f)]() mutable {
            QMutexLocker lock(&mutex_);
            return fn();
        });
    }

    void waitForDone() { pool_.waitForDone(); }

private:
    QThreadPool pool_;
    QMutex mutex_;
};

// Shared pools for detached work: measuring and scans at low priority, work
// the user waits on at normal priority.
namespace Pools {
QThreadPool *utility();
QThreadPool *user();
} // namespace Pools
