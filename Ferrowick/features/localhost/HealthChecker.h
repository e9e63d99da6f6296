#pragma once

#include "Core/Date.h"
#include "Core/HealthClassifier.h"
#include "Core/PortHealth.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

// Tells for each listening local port whether the server behind it answers
// and what it is. The last answer per port is kept and asked again only once
// it has aged (30 s, 10 s after an unhealthy answer), so a pass that lists
// the same ports opens no connection for a port whose answer is fresh.
// An actor: its results live behind a strand, callers `co_await` `refresh`.
// The ports of a refresh are probed all at once, by one poll loop on one
// thread of the utility pool, so a refresh takes about one probe's time
// however many ports there are.
class HealthChecker {
public:
    using ProbeOutcome = Core::HealthClassifier::ProbeOutcome;
    enum class Family { IPv4, IPv6 };
    using Clock = std::function<Core::Date()>;
    // One connection attempt to the loopback address of a family: port,
    // family, time-out in seconds. Blocking; called off the GUI thread.
    using TcpProbe = std::function<ProbeOutcome(quint16, Family, double)>;

    static constexpr double unhealthyReuse = 10; // seconds
    static constexpr double defaultReuse = 30;   // seconds

    // The system clock and the network, with the fixed 1.5 s time-out.
    HealthChecker();
    // The network with another clock and time-out (tests).
    HealthChecker(Clock clock, double timeout);
    // A stand-in for the network (tests): its attempts are made one after
    // another on one thread, in the order the network would start them.
    HealthChecker(Clock clock, TcpProbe tcpProbe);
    ~HealthChecker();
    HealthChecker(const HealthChecker &) = delete;
    HealthChecker &operator=(const HealthChecker &) = delete;

    // The health of every listed port that has a recorded result after this
    // call. Ports whose result has aged and that no overlapping call is
    // probing are probed at once, concurrently; unlisted ports are forgotten.
    QCoro::Task<QHash<quint16, Core::PortHealth>> refresh(const QList<quint16> &ports);
    // The same, the probes made and waited for on the calling thread (the
    // sampler's worker).
    QHash<quint16, Core::PortHealth> check(const QList<quint16> &ports);

    double timeout() const;

    // Ends the probes in flight at once, without recording them, and probes
    // nothing from then on: quitting must not wait for a silent port.
    void abandon();

    // How long a recorded result is reused: 10 s after an unhealthy one, else 30 s.
    static double reuseInterval(const Core::PortHealth &health);

    // The attempt that follows an outcome on a port: IPv6 loopback after
    // IPv4 loopback was refused; nothing otherwise (a time-out on IPv4 is
    // not asked again on IPv6).
    static std::optional<Family> nextFamily(Family family, const ProbeOutcome &outcome);

    // Connects to the loopback address of the family within `timeout`, sends
    // the request once and receives once, at most 256 bytes.
    static ProbeOutcome tcpProbe(quint16 port, Family family, double timeout);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
