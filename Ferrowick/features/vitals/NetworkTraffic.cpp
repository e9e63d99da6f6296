#include "Ferrowick/features/vitals/NetworkTraffic.h"

#include "Ferrowick/engine/OwnedSleep.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/net/SocketTraffic.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <unistd.h>

struct SystemNetworkTraffic::State {
    Platform::SocketTraffic::Roots roots;
    std::mutex mutex; // one reading at a time, and no reset in the middle of one
    Platform::SocketTraffic::Tracker tracker;
    // Heard only between the first reading and the next drop of the baseline,
    // so nothing piles up while the card is not read.
    std::unique_ptr<Platform::SocketTraffic::ClosedSockets> closed;
};

SystemNetworkTraffic::SystemNetworkTraffic() : SystemNetworkTraffic(QStringLiteral("/proc"), ::getuid()) {}

SystemNetworkTraffic::SystemNetworkTraffic(QString procRoot, quint32 uid) : state_(std::make_shared<State>())
{
    state_->roots = {std::move(procRoot), uid};
}

SystemNetworkTraffic::~SystemNetworkTraffic() = default;

QCoro::Task<QHash<qint32, Core::NetTop::Counter>> SystemNetworkTraffic::counters()
{
    // The future is made before the await: a lambda with captures inside a
    // co_await expression is destroyed twice by this compiler.
    QFuture<QHash<qint32, Core::NetTop::Counter>> reading = QtConcurrent::run(Pools::utility(), [state = state_] {
        const std::lock_guard lock(state->mutex);
        if (!state->closed)
            state->closed = std::make_unique<Platform::SocketTraffic::ClosedSockets>();
        return Platform::SocketTraffic::read(state->tracker, state->roots, state->closed.get());
    });
    co_return co_await reading;
}

void SystemNetworkTraffic::dropBaseline()
{
    const std::lock_guard lock(state_->mutex);
    state_->tracker.reset();
    state_->closed.reset();
}

double SystemNetworkTraffic::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<bool> SystemNetworkTraffic::sleep(const QObject &owner, std::chrono::milliseconds duration)
{
    return sleepOwned(owner, duration);
}
