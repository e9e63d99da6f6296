#include "Ferrowick/engine/Strand.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
QCoro::Task<bool> awaitOnStrand(Strand &strand, std::atomic<int> &order)
{
    QThread *caller = QThread::currentThread();
    const int first = co_await strand.run([&] { return order.fetch_add(1); });
    const int second = co_await strand.run([&] { return order.fetch_add(1); });
    co_return first == 0 && second == 1 && QThread::currentThread() == caller;
}

// The thread `task` of this process is blocked in the kernel (state S): for
// the main thread, inside the wait it was about to enter.
bool asleep(pid_t task)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "S";
}
} // namespace

TEST(Strand, RunsInOrderAndResumesTheAwaitingThread)
{
    Strand strand;
    std::atomic<int> order{0};
    EXPECT_TRUE(QCoro::waitFor(awaitOnStrand(strand, order)));
}

TEST(Strand, StartsEachItemOnlyOnceTheOneBeforeItHasFinished)
{
    Strand strand;
    // The first item holds the strand until every item is queued, so a
    // strand that ran items side by side would start the second one on
    // another thread while the first still runs.
    QSemaphore queued;
    std::atomic<int> finished{0};
    QList<QFuture<void>> futures;
    std::vector<QThread *> threads(20);
    std::vector<int> finishedAtStart(20, -1);
    for (int i = 0; i < 20; ++i) {
        futures << strand.run([&, i] {
            finishedAtStart[size_t(i)] = finished.load();
            threads[size_t(i)] = QThread::currentThread();
            if (i == 0)
                queued.acquire();
            ++finished;
        });
    }
    queued.release();
    for (auto &f : futures)
        f.waitForFinished();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(finishedAtStart[size_t(i)], i) << i;
        EXPECT_EQ(threads[size_t(i)], threads[0]) << i;
    }
}

TEST(Strand, BlockingOnAFutureNeverRunsItsItemOnTheWaitingThread)
{
    Strand strand;
    // The first item holds the strand, so the second is still queued when the
    // main thread blocks on it; the first is let go once the main thread is
    // seen asleep in that wait.
    QSemaphore release;
    auto first = strand.run([&] { release.acquire(); });
    auto second = strand.run([] { return QThread::currentThread(); });
    QThread *main = QThread::currentThread();
    const pid_t mainTask = ::gettid();
    auto opener = std::thread([&] {
        while (!asleep(mainTask))
            std::this_thread::yield();
        release.release();
    });
    second.waitForFinished();
    opener.join();
    EXPECT_NE(second.result(), main);
}
