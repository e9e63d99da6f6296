#include "Ferrowick/features/localhost/HealthChecker.h"

#include "Core/KnownService.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/net/LoopbackProbe.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using Core::PortHealth;
using ProbeOutcome = Core::HealthClassifier::ProbeOutcome;
namespace LoopbackProbe = Platform::LoopbackProbe;

namespace {

LoopbackProbe::Family platformFamily(HealthChecker::Family family)
{
    return family == HealthChecker::Family::IPv6 ? LoopbackProbe::Family::IPv6 : LoopbackProbe::Family::IPv4;
}

HealthChecker::Family checkerFamily(LoopbackProbe::Family family)
{
    return family == LoopbackProbe::Family::IPv6 ? HealthChecker::Family::IPv6 : HealthChecker::Family::IPv4;
}

std::chrono::milliseconds milliseconds(double seconds)
{
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));
}

const QByteArray &requestBytes()
{
    static const QByteArray request = Core::HealthClassifier::request().toUtf8();
    return request;
}

} // namespace

struct HealthChecker::Impl {
    struct Recorded {
        PortHealth health;
        Core::Date at;
    };
    using Attempt = LoopbackProbe::Attempt;
    // Makes the attempts concurrently, calling `finished` as each ends;
    // blocking, off the GUI thread.
    using Network = std::function<void(const QList<Attempt> &, const LoopbackProbe::Finished &)>;

    QHash<quint16, Recorded> results;
    QSet<quint16> inFlight;
    double timeout = 1.5;
    Clock clock;
    Network network;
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

    // Off the GUI thread: probes every port at once and hands the results to
    // the strand together, once the last probe has ended: one hop to the
    // strand's thread however many ports there are. A well-known service
    // port gets no connection: the classifier names it by its port.
    static void probeAll(const std::shared_ptr<Impl> &self, const QList<quint16> &ports)
    {
        Impl *state = self.get();
        QList<std::pair<quint16, PortHealth>> found;
        found.reserve(ports.size());
        const auto classified = [&found](quint16 port, const ProbeOutcome &outcome) {
            found.append({port, Core::HealthClassifier::classify(port, outcome)});
        };
        QList<Attempt> attempts;
        for (const quint16 port : ports) {
            if (Core::KnownService::name(port))
                classified(port, ProbeOutcome::silent());
            else
                attempts.append(Attempt{port, LoopbackProbe::Family::IPv4});
        }
        state->network(attempts, [&](const Attempt &attempt, const ProbeOutcome &outcome) -> std::optional<Attempt> {
            if (const auto next = nextFamily(checkerFamily(attempt.family), outcome))
                return Attempt{attempt.port, platformFamily(*next)};
            classified(attempt.port, outcome);
            return std::nullopt;
        });
        (void)state->strand.run([state, found = std::move(found)] {
            for (const auto &[port, health] : found)
                state->record(port, health);
        });
    }
};

HealthChecker::HealthChecker() : HealthChecker(Clock(&Core::Date::now), 1.5) {}

HealthChecker::HealthChecker(Clock clock, double timeout) : impl_(std::make_shared<Impl>())
{
    impl_->clock = std::move(clock);
    impl_->timeout = timeout;
    // The loop watches the abandon switch; it holds the switch itself, since
    // a run can outlive the checker.
    impl_->network = [abandoned = impl_->abandoned, wait = milliseconds(timeout)](
                         const QList<Impl::Attempt> &attempts, const LoopbackProbe::Finished &finished) {
        LoopbackProbe::askAll(attempts, requestBytes(), wait, finished, abandoned.get());
    };
}

HealthChecker::HealthChecker(Clock clock, TcpProbe tcpProbe) : impl_(std::make_shared<Impl>())
{
    impl_->clock = std::move(clock);
    impl_->network = [tcp = std::move(tcpProbe), timeout = impl_->timeout](const QList<Impl::Attempt> &attempts,
                                                                           const LoopbackProbe::Finished &finished) {
        QList<Impl::Attempt> queue = attempts;
        while (!queue.isEmpty()) {
            const Impl::Attempt attempt = queue.takeFirst();
            if (const auto next = finished(attempt, tcp(attempt.port, checkerFamily(attempt.family), timeout)))
                queue.append(*next);
        }
    };
}

HealthChecker::~HealthChecker() = default;

double HealthChecker::timeout() const { return impl_->timeout; }

void HealthChecker::abandon() { impl_->abandoned->set(); }

double HealthChecker::reuseInterval(const PortHealth &health)
{
    return std::holds_alternative<PortHealth::Unhealthy>(health.value) ? unhealthyReuse : defaultReuse;
}

std::optional<HealthChecker::Family> HealthChecker::nextFamily(Family family, const ProbeOutcome &outcome)
{
    if (family == Family::IPv4 && std::holds_alternative<ProbeOutcome::Refused>(outcome.value))
        return Family::IPv6;
    return std::nullopt;
}

QCoro::Task<QHash<quint16, PortHealth>> HealthChecker::refresh(const QList<quint16> &ports)
{
    const QList<quint16> listed = ports;
    // Holding the state keeps it alive while the probes run, even if the
    // checker is destroyed meanwhile.
    const std::shared_ptr<Impl> impl = impl_;
    Impl *state = impl.get();
    // Futures are named rather than awaited as temporaries: GCC 12 destroys
    // the captures of a temporary inside a co_await expression twice.
    QFuture<QList<quint16>> scheduled = state->strand.run([state, listed] { return state->schedule(listed); });
    const QList<quint16> toProbe = co_await scheduled;

    if (!toProbe.isEmpty()) {
        // Every result is queued on the strand before this run ends, so the
        // finish below sees them all.
        QFuture<void> probed = QtConcurrent::run(Pools::utility(), [impl, toProbe] { Impl::probeAll(impl, toProbe); });
        co_await probed;
    }

    QFuture<QHash<quint16, PortHealth>> finished = state->strand.run([state, listed] { return state->finish(listed); });
    co_return co_await finished;
}

QHash<quint16, PortHealth> HealthChecker::check(const QList<quint16> &ports)
{
    Impl *state = impl_.get();
    const QList<quint16> toProbe = state->strand.run([state, ports] { return state->schedule(ports); }).result();
    // Every result is queued on the strand before this returns, so the
    // finish below sees them all.
    if (!toProbe.isEmpty())
        Impl::probeAll(impl_, toProbe);
    return state->strand.run([state, ports] { return state->finish(ports); }).result();
}

ProbeOutcome HealthChecker::tcpProbe(quint16 port, Family family, double timeout)
{
    return LoopbackProbe::ask(port, platformFamily(family), requestBytes(), milliseconds(timeout))
        .value_or(ProbeOutcome::timeout());
}
