#pragma once

#include "Core/AppDescriptor.h"
#include "Core/ListeningPort.h"
#include "Core/MemoryStats.h"
#include "Core/PortHealth.h"
#include "Core/ProcessSample.h"
#include "Core/VitalsSample.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <chrono>
#include <optional>

// Everything one sampler pass reads from the machine. The application uses
// the system's probes; tests hand in recorded readings and a clock.
class SamplerSources : public QObject {
    Q_OBJECT
public:
    struct ProcessReading {
        QList<Core::ProcessSample> processes;
        QHash<qint32, double> cpuPercent;
        QHash<qint32, double> energy;
    };

    using QObject::QObject;
    ~SamplerSources() override = default;

    virtual QCoro::Task<ProcessReading> sampleProcesses() = 0;
    virtual QCoro::Task<Core::MemoryStats> sampleMemory() = 0;
    virtual QCoro::Task<std::optional<Core::VitalsSample>> sampleVitals() = 0;
    // The service manager's job pids, refreshed as the pass number asks.
    virtual QCoro::Task<QSet<qint32>> launchdPIDs(qint64 tick) = 0;
    virtual QCoro::Task<QList<Core::ListeningPort>> scanPorts(const QList<Core::ProcessSample> &processes) = 0;
    virtual QCoro::Task<QHash<quint16, Core::PortHealth>> refreshHealth(const QList<quint16> &ports) = 0;
    // The running applications as the workspace lists them now.
    virtual QList<Core::AppDescriptor> runningApplications() = 0;
    // The processes that adopt orphans: pid 1 and the user's service manager.
    virtual QSet<qint32> reaperPIDs() = 0;
    // The desktop session's own processes as the last process reading found
    // them: never orphans.
    virtual QSet<qint32> sessionParts() { return {}; }
    virtual quint32 userID() = 0;
    virtual QString homeDirectory() = 0;
    virtual qint32 ownPID() = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
    // Ends the readings in flight that could hold up quitting; they give no
    // result from then on.
    virtual void abandon() {}

signals:
    // A launch, quit, activation or deactivation of an application.
    void workspaceChanged();
};
