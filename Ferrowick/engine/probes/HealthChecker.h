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
// The blocking socket work runs on the shared utility pool.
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

    // The system clock and the real TCP probe.
    HealthChecker();
    // Tests hand in a clock and a stand-in for the TCP probe.
    HealthChecker(Clock clock, TcpProbe tcpProbe);
    ~HealthChecker();
    HealthChecker(const HealthChecker &) = delete;
    HealthChecker &operator=(const HealthChecker &) = delete;

    // The health of every listed port that has a recorded result after this
    // call. Ports whose result has aged and that no overlapping call is
    // probing are probed at once, concurrently; unlisted ports are forgotten.
    QCoro::Task<QHash<quint16, Core::PortHealth>> refresh(const QList<quint16> &ports);

    double timeout() const;

    // Ends the probes in flight at once, without recording them, and probes
    // nothing from then on: quitting must not wait for a silent port.
    void abandon();

    // How long a recorded result is reused: 10 s after an unhealthy one, else 30 s.
    static double reuseInterval(const Core::PortHealth &health);

    // One port: no connection at all for a well-known service port (the
    // classifier names it by its port); otherwise IPv4 loopback, and IPv6
    // loopback only when IPv4 was refused.
    static ProbeOutcome probe(quint16 port, double timeout, const TcpProbe &tcpProbe);

    // Connects to the loopback address of the family within `timeout`, sends
    // the request once and receives once, at most 256 bytes.
    static ProbeOutcome tcpProbe(quint16 port, Family family, double timeout);

private:
    struct Impl;
    // One probe of a refresh: off the GUI thread, then recorded on the strand.
    static QCoro::Task<> probeAndRecord(std::shared_ptr<Impl> impl, quint16 port);

    std::shared_ptr<Impl> impl_;
};
