#include "Ferrowick/engine/Strand.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
QCoro::Task<bool> awaitOnStrand(Strand &strand, std::atomic<int> &order)
{
    QThread *caller = QThread::currentThread();
    const int first = co_await strand.run([&] { return order.fetch_add(1); });
    const int second = co_await strand.run([&] { return order.fetch_add(1); });
    co_return first == 0 && second == 1 && QThread::currentThread() == caller;
}
} // namespace

TEST(Strand, RunsInOrderAndResumesTheAwaitingThread)
{
    Strand strand;
    std::atomic<int> order{0};
    EXPECT_TRUE(QCoro::waitFor(awaitOnStrand(strand, order)));
}

TEST(Strand, NeverRunsTwoItemsAtOnce)
{
    Strand strand;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    QList<QFuture<void>> futures;
    for (int i = 0; i < 20; ++i) {
        futures << strand.run([&] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            QThread::usleep(200);
            --running;
        });
    }
    for (auto &f : futures)
        f.waitForFinished();
    EXPECT_EQ(maxRunning.load(), 1);
}

TEST(Strand, BlockingOnAFutureNeverRunsItsItemOnTheWaitingThread)
{
    Strand strand;
    std::atomic<bool> release{false};
    // The first item holds the strand, so the second is still queued when the
    // main thread blocks on it.
    auto first = strand.run([&] {
        while (!release)
            QThread::usleep(100);
    });
    auto second = strand.run([] { return QThread::currentThread(); });
    QThread *main = QThread::currentThread();
    auto opener = std::thread([&] {
        QThread::msleep(50);
        release = true;
    });
    second.waitForFinished();
    opener.join();
    EXPECT_NE(second.result(), main);
}
