#include "Ferrowick/engine/SystemSources.h"

#include "Platform/base/DescriptorLimit.h"
#include "Platform/desktop/X11Session.h"
#include "Platform/files/Paths.h"

#include <unistd.h>

SystemSources::SystemSources(Workspace &workspace, Platform::SystemRoots roots)
    : roots_(std::move(roots)), home_(Platform::Paths::fromEnvironment().home), workspace_(workspace),
      applications_(workspace)
{
    // The process table keeps each process's stat open from pass to pass.
    Platform::DescriptorLimit::raiseToHard();
    // The probe's strand asks for application roots from its own thread:
    // bundleRootFor reads the index safely from any thread.
    const Workspace *index = &workspace;
    processProbe_ =
        std::make_unique<ProcessProbe>(roots_, [index](const QString &exe) { return index->bundleRootFor(exe); });
    workspace.sessionWatch().setSources(SessionWatch::system(roots_));
    activeWatched_ = Platform::X11Session::watchActiveWindow(&activeWatch_, [this] { activeStale_ = true; });
}

SystemSources::~SystemSources() = default;

std::optional<qint32> SystemSources::activeWindowPid()
{
    if (activeWatched_ && !activeStale_.exchange(false))
        return activePid_;
    activePid_ = Platform::X11Session::activeWindowPid();
    // A window may be named active before its owner has set its pid, and a
    // desktop may have no window in front: asked again at the next pass.
    if (!activePid_)
        activeStale_ = true;
    return activePid_;
}

SamplerSources::ProcessReading SystemSources::readProcesses(std::optional<qint32> activePid)
{
    ProcessProbe::Result result = processProbe_->read();
    ProcessReading reading;
    Workspace::Tracker::Applications desktop = applications_.track(result.table, roots_.uid, activePid);
    for (const RunningApplication &a : std::as_const(desktop.running))
        reading.apps << a.descriptor();
    serviceManager_ = desktop.serviceManagerPid;
    if (desktop.serviceManagerPid)
        reading.reapers.insert(*desktop.serviceManagerPid);
    reading.desktop = std::move(desktop);
    reading.processes = std::move(result.processes);
    reading.cpuPercent = std::move(result.cpuPercent);
    reading.energy = std::move(result.energy);
    reading.table = std::move(result.table);
    return reading;
}

Core::MemoryStats SystemSources::readMemory() { return memoryProbe_.read(); }

QSet<qint32> SystemSources::launchdPIDs(qint64 tick) { return processProbe_->readLaunchdPIDs(tick); }

QSet<qint32> SystemSources::sessionParts(const QList<Platform::ProcTable::Process> &table)
{
    return workspace_.sessionWatch().find(table, roots_.uid, serviceManager_);
}

void SystemSources::publishSessionParts(const QSet<qint32> &parts) { workspace_.sessionWatch().setParts(parts); }

quint32 SystemSources::userID() const { return roots_.uid; }
QString SystemSources::homeDirectory() const { return home_; }
qint32 SystemSources::ownPID() const { return qint32(::getpid()); }
