#include "Ferrowick/engine/probes/HealthChecker.h"

#include "Core/KnownService.h"
#include "Ferrowick/engine/Strand.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <vector>

using Core::PortHealth;
using ProbeOutcome = Core::HealthClassifier::ProbeOutcome;

namespace {

constexpr qsizetype answerBufferSize = 256;

class SocketFd {
public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

int connectLoopback(int fd, quint16 port, HealthChecker::Family family)
{
    if (family == HealthChecker::Family::IPv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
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
    // Last, so it is destroyed first and lets queued work finish.
    Strand strand{QStringLiteral("health-checker")};

    // The ports to probe now; they are in flight from here on.
    QList<quint16> schedule(const QList<quint16> &ports)
    {
        const Core::Date now = clock();
        QList<quint16> toProbe;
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

HealthChecker::HealthChecker() : HealthChecker(Clock(&Core::Date::now), TcpProbe(&HealthChecker::tcpProbe)) {}

HealthChecker::HealthChecker(Clock clock, TcpProbe tcpProbe) : impl_(std::make_shared<Impl>())
{
    impl_->clock = std::move(clock);
    impl_->tcpProbe = std::move(tcpProbe);
}

HealthChecker::~HealthChecker() = default;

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
    // Close-on-exec, so a tool started meanwhile never inherits the probe.
    const SocketFd socket(::socket(family == Family::IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = socket.get();
    if (fd < 0)
        return ProbeOutcome::refused();
    // Linux has no per-socket SIGPIPE switch: the send below passes MSG_NOSIGNAL.
    if (!setNonBlocking(fd, true))
        return ProbeOutcome::refused();

    if (connectLoopback(fd, port, family) != 0 && errno != EINPROGRESS)
        return ProbeOutcome::refused();

    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, int(timeout * 1000)) <= 0)
        return ProbeOutcome::timeout();

    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
        return ProbeOutcome::refused();

    setNonBlocking(fd, false);
    timeval limit{};
    limit.tv_sec = time_t(std::floor(timeout));
    limit.tv_usec = suseconds_t(std::lround((timeout - std::floor(timeout)) * 1e6));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    const QByteArray request = Core::HealthClassifier::request().toUtf8();
    (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);

    char answer[answerBufferSize];
    const ssize_t received = ::recv(fd, answer, sizeof answer, 0);
    if (received < 1)
        return ProbeOutcome::silent();
    return ProbeOutcome::bytes(QByteArray(answer, qsizetype(received)));
}
