#include "Ferrowick/engine/probes/HealthChecker.h"

#include "Core/KnownService.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/LoopbackProbe.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <vector>

using Core::PortHealth;
using ProbeOutcome = Core::HealthClassifier::ProbeOutcome;

namespace {

std::optional<ProbeOutcome> ask(quint16 port, HealthChecker::Family family, double timeout,
                                const Platform::CancelEvent *abandoned)
{
    static const QByteArray request = Core::HealthClassifier::request().toUtf8();
    using Platform::LoopbackProbe::Family;
    return Platform::LoopbackProbe::ask(port, family == HealthChecker::Family::IPv6 ? Family::IPv6 : Family::IPv4,
                                        request, std::chrono::milliseconds(qint64(std::lround(timeout * 1000))),
                                        abandoned);
}

} // namespace

struct HealthChecker::Impl {
    struct Recorded {
        PortHealth health;
        Core::Date at;
    };

    QHash<quint16, Recorded> results;
    QSet<quint16> inFlight;
    const double timeout = 1.5;
    Clock clock;
    TcpProbe tcpProbe;
    // Set when the application quits: probes in flight end at once and
    // nothing more is probed or recorded.
    const std::shared_ptr<Platform::CancelEvent> abandoned = std::make_shared<Platform::CancelEvent>();
    // Last, so it is destroyed first and lets queued work finish.
    Strand strand{QStringLiteral("health-checker")};

    // The ports to probe now; they are in flight from here on.
    QList<quint16> schedule(const QList<quint16> &ports)
    {
        const Core::Date now = clock();
        QList<quint16> toProbe;
        if (abandoned->isSet())
            return toProbe;
        for (const quint16 port : ports) {
            if (inFlight.contains(port))
                continue;
            const auto it = results.constFind(port);
            // A result stamped in the future (the clock was set back) is stale,
            // or it would be reused until the clock caught up.
            const double age = it != results.constEnd() ? now.timeIntervalSince(it->at) : -1;
            if (it != results.constEnd() && age >= 0 && age <= reuseInterval(it->health))
                continue;
            inFlight.insert(port);
            toProbe.append(port);
        }
        return toProbe;
    }

    void record(quint16 port, const PortHealth &health)
    {
        if (abandoned->isSet())
            return; // an abandoned probe's outcome says nothing about the port
        results.insert(port, Recorded{health, clock()});
        inFlight.remove(port);
    }

    // Forgets unlisted ports and reports the rest.
    QHash<quint16, PortHealth> finish(const QList<quint16> &ports)
    {
        const QSet<quint16> listed(ports.cbegin(), ports.cend());
        QHash<quint16, PortHealth> out;
        for (auto it = results.begin(); it != results.end();) {
            if (!listed.contains(it.key())) {
                it = results.erase(it);
                continue;
            }
            out.insert(it.key(), it->health);
            ++it;
        }
        return out;
    }
};

// Holding the state keeps it alive while the probe runs, even if the checker
// is destroyed meanwhile.
QCoro::Task<> HealthChecker::probeAndRecord(std::shared_ptr<Impl> impl, quint16 port)
{
    // Futures are named rather than awaited as temporaries: GCC 12 destroys
    // the captures of a temporary inside a co_await expression twice.
    QFuture<PortHealth> probed = QtConcurrent::run(
        Pools::utility(), [port, timeout = impl->timeout, tcp = impl->tcpProbe] {
            return Core::HealthClassifier::classify(port, HealthChecker::probe(port, timeout, tcp));
        });
    const PortHealth health = co_await probed;
    Impl *state = impl.get();
    QFuture<void> recorded = state->strand.run([state, port, health] { state->record(port, health); });
    co_await recorded;
}

HealthChecker::HealthChecker() : HealthChecker(Clock(&Core::Date::now), {})
{
    // The real probe watches the checker's abandon switch; it holds the
    // switch itself, since a probe can outlive the checker.
    impl_->tcpProbe = [abandoned = impl_->abandoned](quint16 port, Family family, double timeout) {
        return ask(port, family, timeout, abandoned.get()).value_or(ProbeOutcome::timeout());
    };
}

HealthChecker::HealthChecker(Clock clock, TcpProbe tcpProbe) : impl_(std::make_shared<Impl>())
{
    impl_->clock = std::move(clock);
    impl_->tcpProbe = std::move(tcpProbe);
}

HealthChecker::~HealthChecker() = default;

void HealthChecker::abandon()
{
    impl_->abandoned->set();
}

double HealthChecker::timeout() const { return impl_->timeout; }

double HealthChecker::reuseInterval(const PortHealth &health)
{
    return std::holds_alternative<PortHealth::Unhealthy>(health.value) ? unhealthyReuse : defaultReuse;
}

QCoro::Task<QHash<quint16, PortHealth>> HealthChecker::refresh(const QList<quint16> &ports)
{
    const QList<quint16> listed = ports;
    const std::shared_ptr<Impl> impl = impl_;
    Impl *state = impl.get();
    QFuture<QList<quint16>> scheduled = state->strand.run([state, listed] { return state->schedule(listed); });
    const QList<quint16> toProbe = co_await scheduled;

    // Every child starts at once and records its own result as it finishes.
    std::vector<QCoro::Task<>> children;
    children.reserve(toProbe.size());
    for (const quint16 port : toProbe)
        children.push_back(probeAndRecord(impl, port));
    for (auto &child : children)
        co_await std::move(child);

    QFuture<QHash<quint16, PortHealth>> finished = state->strand.run([state, listed] { return state->finish(listed); });
    co_return co_await finished;
}

ProbeOutcome HealthChecker::probe(quint16 port, double timeout, const TcpProbe &tcpProbe)
{
    if (Core::KnownService::name(port))
        return ProbeOutcome::silent();
    const ProbeOutcome v4 = tcpProbe(port, Family::IPv4, timeout);
    if (std::holds_alternative<ProbeOutcome::Refused>(v4.value))
        return tcpProbe(port, Family::IPv6, timeout);
    return v4;
}

ProbeOutcome HealthChecker::tcpProbe(quint16 port, Family family, double timeout)
{
    return ask(port, family, timeout, nullptr).value_or(ProbeOutcome::timeout());
}
