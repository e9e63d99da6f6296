#include "Ferrowick/engine/SystemSources.h"

#include "Ferrowick/engine/OwnedSleep.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/base/DescriptorLimit.h"
#include "Platform/desktop/X11Session.h"
#include "Platform/files/Paths.h"

#include <QCoroFuture>
#include <QPointer>

#include <unistd.h>

SystemSources::SystemSources(Workspace &workspace, QObject *parent)
    : SamplerSources(parent), workspace_(workspace), home_(Platform::Paths::fromEnvironment().home)
{
    // The process table keeps each process's stat open from pass to pass.
    Platform::DescriptorLimit::raiseToHard();
    Workspace &ws = workspace_;
    connect(&ws, &Workspace::didLaunchApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didTerminateApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didActivateApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didDeactivateApplication, this, &SamplerSources::workspaceChanged);

    // The desktop index never changes after loading, so the probe's strand
    // may read it.
    const Workspace *index = &ws;
    processProbe_ =
        std::make_unique<ProcessProbe>(roots_, [index](const QString &exe) { return index->bundleRootFor(exe); });
    ws.sessionWatch().setSources(SessionWatch::system(roots_));
}

SystemSources::~SystemSources() = default;

QCoro::Task<SamplerSources::ProcessReading> SystemSources::sampleProcesses()
{
    QPointer<SystemSources> self(this);
    const ProcessProbe::Result result = co_await processProbe_->sample();
    ProcessReading reading;
    if (!self)
        co_return reading;
    // The workspace lives on this (the GUI) thread.
    workspace_.update(result.table, roots_.uid, Platform::X11Session::activeWindowPid());
    workspace_.sessionWatch().update(result.table, roots_.uid, workspace_.serviceManagerPid());
    reading.processes = result.processes;
    reading.cpuPercent = result.cpuPercent;
    reading.energy = result.energy;
    co_return reading;
}

QCoro::Task<Core::MemoryStats> SystemSources::sampleMemory() { co_return co_await memoryProbe_.sample(); }

QCoro::Task<std::optional<Core::VitalsSample>> SystemSources::sampleVitals()
{
    co_return co_await vitalsProbe_.sample();
}

QCoro::Task<QSet<qint32>> SystemSources::launchdPIDs(qint64 tick)
{
    co_return co_await processProbe_->launchdPIDs(tick);
}

QCoro::Task<QList<Core::ListeningPort>> SystemSources::scanPorts(const QList<Core::ProcessSample> &processes)
{
    co_return co_await portProbe_.scan(processes);
}

QCoro::Task<QHash<quint16, Core::PortHealth>> SystemSources::refreshHealth(const QList<quint16> &ports)
{
    co_return co_await healthChecker_.refresh(ports);
}

QList<Core::AppDescriptor> SystemSources::runningApplications()
{
    QList<Core::AppDescriptor> apps;
    for (const auto &a : workspace_.runningApplications())
        apps << a.descriptor();
    return apps;
}

QSet<qint32> SystemSources::reaperPIDs()
{
    QSet<qint32> reapers{1};
    if (auto manager = workspace_.serviceManagerPid())
        reapers.insert(*manager);
    return reapers;
}

QSet<qint32> SystemSources::sessionParts() { return workspace_.session().parts(); }

quint32 SystemSources::userID() { return roots_.uid; }
QString SystemSources::homeDirectory() { return home_; }
qint32 SystemSources::ownPID() { return qint32(::getpid()); }

void SystemSources::abandon() { healthChecker_.abandon(); }

QCoro::Task<> SystemSources::sleep(std::chrono::milliseconds duration)
{
    // These sources are their sampler's child, destroyed after it: the
    // sampler's loop wakes to find its sampler gone, instead of staying
    // asleep for ever.
    QCoro::Task<bool> slept = sleepOwned(*this, duration);
    co_await slept;
}
