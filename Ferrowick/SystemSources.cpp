/*
 * Feeds the sampler with live readings from the platform layer, the probes and the shared
 * Workspace. The process table and the memory figures are read on strands, and the coroutines then
 * convert the results into Core types. Sampling processes also stores the raw table and updates
 * the Workspace, and launchdPIDs() works from that stored table, so it sees processes only as of
 * the last sampleProcesses().
 */
#include "Ferrowick/SystemSources.h"

#include "Core/Launcher.h"
#include "Core/MemoryFormula.h"
#include "Ferrowick/Workspace.h"
#include "Platform/MemInfo.h"
#include "Platform/Paths.h"
#include "Platform/ServiceManager.h"
#include "Platform/X11Session.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>

#include <unistd.h>

SystemSources::SystemSources(QObject *parent) : SamplerSources(parent)
{
    uid_ = ::geteuid();
    home_ = Platform::Paths::fromEnvironment().home;
    Workspace &ws = Workspace::shared();
    connect(&ws, &Workspace::didLaunchApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didTerminateApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didActivateApplication, this, &SamplerSources::workspaceChanged);
    connect(&ws, &Workspace::didDeactivateApplication, this, &SamplerSources::workspaceChanged);
}

// Blocks until the work already queued on both strands has finished.
SystemSources::~SystemSources()
{
    processStrand_.waitForDone();
    memoryStrand_.waitForDone();
}

QCoro::Task<SamplerSources::ProcessReading> SystemSources::sampleProcesses()
{
    const quint32 uid = uid_;
    // The object can be destroyed while the coroutine is suspended. The uid is copied for the
    // worker, and after the await this pointer is tested before any member is touched; if the
    // object is gone, an empty reading is returned.
    QPointer<SystemSources> self(this);
    auto table = co_await processStrand_.run([uid] {
        Platform::ProcTable::Options options;
        options.detailsUid = uid;
        options.environmentKeys = Core::Launcher::keys();
        return Platform::ProcTable::read(options);
    });
    ProcessReading reading;
    if (!self)
        co_return reading;
    lastTable_ = table;
    Workspace &ws = Workspace::shared();
    ws.update(table, uid, Platform::X11Session::activeWindowPid());
    reading.processes.reserve(table.size());
    for (const auto &p : std::as_const(table)) {
        Core::ProcessSample s;
        s.pid = p.pid;
        s.ppid = p.ppid;
        s.uid = p.uid;
        // The last component of the executable path is preferred, so "/usr/bin/foo" gives "foo";
        // the table's own name serves when the path is empty.
        s.name = p.exePath.isEmpty() ? p.name : p.exePath.section(u'/', -1);
        s.path = p.exePath;
        s.footprint = p.footprint;
        s.cpuTimeNs = p.cpuTimeNs;
        s.energyNJ = 0;
        s.startTime = p.startTime;
        s.cwd = p.cwd;
        s.arguments = p.arguments;
        s.environment = p.environment;
        s.bundleRoot = ws.bundleRootFor(p.exePath);
        reading.processes << s;
    }
    co_return reading;
}

// No member is used after the await, so unlike sampleProcesses() this needs no guard. A failed
// read yields the zero statistics.
QCoro::Task<Core::MemoryStats> SystemSources::sampleMemory()
{
    const auto r = co_await memoryStrand_.run([] { return Platform::MemInfo::read(); });
    if (!r.ok)
        co_return Core::MemoryStats::zero;
    // The readings are in bytes already: count them as one-byte pages.
    Core::VMCounters counters;
    counters.pageSize = 1;
    counters.internalPages = r.internal;
    counters.purgeablePages = r.purgeable;
    counters.wiredPages = r.wired;
    counters.compressorPages = r.compressor;
    counters.externalPages = r.external;
    counters.freePages = r.free;
    co_return Core::MemoryFormula::stats(r.total, counters, r.swapUsed,
                                         Core::pressureLevelFromSysctlValue(r.pressure));
}

QCoro::Task<std::optional<Core::VitalsSample>> SystemSources::sampleVitals()
{
    co_return co_await vitalsProbe_.sample();
}

QCoro::Task<QSet<qint32>> SystemSources::launchdPIDs(qint64 tick)
{
    // The set is read afresh on ticks 1, 11, 21 and so on, and served from the cache in between.
    // An empty cache is not trusted as an answer: it forces a new read on any tick.
    if (tick % 10 != 1 && !cachedLaunchd_.isEmpty())
        co_return std::as_const(cachedLaunchd_);
    cachedLaunchd_ = Platform::ServiceManager::servicePids(lastTable_, uid_);
    co_return std::as_const(cachedLaunchd_);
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
    for (const auto &a : Workspace::shared().runningApplications())
        apps << a.descriptor();
    return apps;
}

QSet<qint32> SystemSources::reaperPIDs()
{
    // Process 1 is in the set from the start, as orphaned processes are handed to it by default;
    // the service manager joins it when its pid is known.
    QSet<qint32> reapers{1};
    if (auto manager = Workspace::shared().serviceManagerPid())
        reapers.insert(*manager);
    return reapers;
}

quint32 SystemSources::userID() { return uid_; }
QString SystemSources::homeDirectory() { return home_; }
qint32 SystemSources::ownPID() { return qint32(::getpid()); }

QCoro::Task<> SystemSources::sleep(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}
