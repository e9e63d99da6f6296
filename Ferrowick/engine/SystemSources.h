#pragma once

#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/engine/probes/HealthChecker.h"
#include "Ferrowick/engine/probes/MemoryProbe.h"
#include "Ferrowick/engine/probes/PortProbe.h"
#include "Ferrowick/engine/probes/ProcessProbe.h"
#include "Ferrowick/engine/probes/VitalsProbe.h"

#include <memory>

class Workspace;

// The sampler's readings from this machine; `workspace` learns each pass's
// process table and must outlive the sources.
class SystemSources final : public SamplerSources {
    Q_OBJECT
public:
    explicit SystemSources(Workspace &workspace, QObject *parent = nullptr);
    ~SystemSources() override;

    QCoro::Task<ProcessReading> sampleProcesses() override;
    QCoro::Task<Core::MemoryStats> sampleMemory() override;
    QCoro::Task<std::optional<Core::VitalsSample>> sampleVitals() override;
    QCoro::Task<QSet<qint32>> launchdPIDs(qint64 tick) override;
    QCoro::Task<QList<Core::ListeningPort>> scanPorts(const QList<Core::ProcessSample> &processes) override;
    QCoro::Task<QHash<quint16, Core::PortHealth>> refreshHealth(const QList<quint16> &ports) override;
    QList<Core::AppDescriptor> runningApplications() override;
    QSet<qint32> reaperPIDs() override;
    QSet<qint32> sessionParts() override;
    quint32 userID() override;
    QString homeDirectory() override;
    qint32 ownPID() override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    void abandon() override;

private:
    Workspace &workspace_;
    // The live machine, shared by every probe below.
    const Platform::SystemRoots roots_;
    const QString home_;
    std::unique_ptr<ProcessProbe> processProbe_;
    MemoryProbe memoryProbe_{roots_};
    PortProbe portProbe_{roots_};
    HealthChecker healthChecker_;
    VitalsProbe vitalsProbe_{roots_};
};
