#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <memory>
#include <optional>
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

    // The future is fed through a promise rather than by QtConcurrent::run:
    // waiting on a QtConcurrent future runs the task on the waiting thread
    // when it has not started yet, which would let it overtake, and run
    // beside, the work queued before it.
    template <typename F>
    auto run(F &&f)
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        pool_.start([promise, work = std::forward<F>(f)]() mutable {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                promise->addResult(work());
            }
            promise->finish();
        });
        return future;
    }

    // Runs `work` on the strand and resumes the coroutine that awaits the
    // result on the application's (the GUI) thread through one queued call:
    // the awaiting thread wakes once for the result, where a future's
    // watcher hears of a result and of the end apart. Await it named, not as
    // a temporary.
    template <typename F>
    class Call {
    public:
        using Result = std::invoke_result_t<F>;
        Call(QThreadPool &pool, F work) : pool_(pool), work_(std::move(work)) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            pool_.start([this, awaiting] {
                result_.emplace(work_());
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
            });
        }
        Result await_resume() { return std::move(*result_); }

    private:
        QThreadPool &pool_;
        F work_;
        std::optional<Result> result_;
    };
    template <typename F>
    Call<std::decay_t<F>> call(F &&work)
    {
        return Call<std::decay_t<F>>(pool_, std::forward<F>(work));
    }

    void waitForDone() { pool_.waitForDone(); }

private:
    QThreadPool pool_;
};

// Shared pools for detached work: measuring and scans at low priority, work
// the user waits on at normal priority.
namespace Pools {
QThreadPool *utility();
QThreadPool *user();
} // namespace Pools
