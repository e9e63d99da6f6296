#include "Ferrowick/engine/SystemSources.h"

#include "Ferrowick/engine/OwnedSleep.h"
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
}

SystemSources::~SystemSources() = default;

std::optional<qint32> SystemSources::activeWindowPid() { return Platform::X11Session::activeWindowPid(); }

SamplerSources::ProcessReading SystemSources::readProcesses(std::optional<qint32> activePid)
{
    ProcessProbe::Result result = processProbe_->read();
    ProcessReading reading;
    Workspace::Tracker::Applications desktop = applications_.track(result.table, roots_.uid, activePid);
    for (const RunningApplication &a : std::as_const(desktop.running))
        reading.apps << a.descriptor();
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
    // The watch asks the display and the bus, which live on this thread.
    SessionWatch &watch = workspace_.sessionWatch();
    watch.update(table, roots_.uid, workspace_.serviceManagerPid());
    return watch.parts();
}

quint32 SystemSources::userID() const { return roots_.uid; }
QString SystemSources::homeDirectory() const { return home_; }
qint32 SystemSources::ownPID() const { return qint32(::getpid()); }

QCoro::Task<> SystemSources::sleep(const QObject &owner, std::chrono::milliseconds duration)
{
    // The sampler owns these sources, so it is the owner the sleep outlives:
    // its loop wakes to find the sampler gone instead of staying asleep.
    QCoro::Task<bool> slept = sleepOwned(owner, duration);
    co_await slept;
}
