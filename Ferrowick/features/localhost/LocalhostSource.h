#pragma once

#include "Ferrowick/features/localhost/HealthChecker.h"
#include "Ferrowick/features/localhost/PortProbe.h"
#include "Ferrowick/model/PassSource.h"

#include <memory>

// The localhost feature's part of a pass: the listening sockets of the
// user's processes and what answers on each port (ListeningPorts). The ports
// are read every third pass while the window is shown, every pass while it
// is not, and every pass while none was found; what answers is asked only
// of ports whose last answer has aged.
class LocalhostSource final : public PassSource {
public:
    // The sockets of the machine under `machine`, and its loopback ports.
    explicit LocalhostSource(const Platform::SystemRoots &machine);
    // Given probes (tests).
    LocalhostSource(std::unique_ptr<PortProbe> ports, std::unique_ptr<HealthChecker> health);
    ~LocalhostSource() override;

    QString name() const override { return QStringLiteral("localhost"); }
    QList<PartType> produces() const override;
    Cadence cadence() const override { return {3, 1}; }
    bool dueAnyway() const override { return !found_; }
    void read(PassWork &work) override;
    void abandon() override;

private:
    std::unique_ptr<PortProbe> ports_;
    std::unique_ptr<HealthChecker> health_;
    bool found_ = false; // the last scan found a listening socket
};
