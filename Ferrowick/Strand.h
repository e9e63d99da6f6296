#pragma once

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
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

    // The future carries no runnable of its own: a thread that blocks on it
    // (waitForFinished, result) only waits. A future from QtConcurrent::run
    // would let that thread take a queued item and run it itself, beside the
    // strand's thread.
    template <typename F> auto run(F &&f)
    {
        using R = std::invoke_result_t<std::decay_t<F> &>;
        auto *task = new Task<std::decay_t<F>, R>(std::forward<F>(f));
        QFuture<R> future = task->promise.future();
        task->promise.start();
        pool_.start(task);
        return future;
    }

    void waitForDone() { pool_.waitForDone(); }

private:
    template <typename F, typename R> struct Task final : QRunnable {
        explicit Task(F &&f) : work(std::move(f)) {}
        explicit Task(const F &f) : work(f) {}
        void run() override
        {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                promise.addResult(work());
            }
            promise.finish();
        }
        F work;
        QPromise<R> promise;
    };

    QThreadPool pool_;
};

// Shared pools for detached work: measuring and scans at low priority, work
// the user waits on at normal priority.
namespace Pools {
QThreadPool *utility();
QThreadPool *user();
} // namespace Pools
