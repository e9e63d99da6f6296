#include "Ferrowick/engine/probes/ProcessProbe.h"

#include "Core/Launcher.h"
#include "Core/Text.h"
#include "Platform/ServiceManager.h"

#include <QCoroFuture>

ProcessProbe::ProcessProbe(Platform::SystemRoots roots, BundleRootFor bundleRootFor)
    : roots_(std::move(roots)), bundleRootFor_(std::move(bundleRootFor))
{
    Platform::ProcTable::Options options;
    options.procRoot = roots_.proc;
    options.detailsUid = roots_.uid;
    options.environmentKeys = Core::Launcher::keys();
    // The argument area is read once per incarnation; later passes take it
    // from the cache. Called on the strand, like everything that reads it.
    options.wantsArguments = [this](qint32 pid, quint64 startTicks) {
        const auto cached = envCache_.constFind(pid);
        return cached == envCache_.cend() || cached->startTicks != startTicks;
    };
    scanner_ = std::make_unique<Platform::ProcTable::Scanner>(std::move(options));
}

ProcessProbe::~ProcessProbe()
{
    strand_.waitForDone();
}

QCoro::Task<ProcessProbe::Result> ProcessProbe::sample()
{
    co_return co_await strand_.run([this] { return samplePass(); });
}

QCoro::Task<QSet<qint32>> ProcessProbe::launchdPIDs(qint64 tick)
{
    // Most passes answer from the caller's copy, without a trip through the
    // strand only to read it there. Handed out as explicit copies: a task
    // moves from a plain member named in co_return.
    if (tick % 10 != 1 && !cachedLaunchd_.isEmpty())
        co_return QSet<qint32>(cachedLaunchd_);
    cachedLaunchd_ = co_await strand_.run([this] { return launchdPass(); });
    co_return QSet<qint32>(cachedLaunchd_);
}

ProcessProbe::Result ProcessProbe::samplePass()
{
    const Core::Date now = roots_.clock();
    Result result;
    result.table = scanner_->read();

    QSet<qint32> seen;
    seen.reserve(result.table.size());
    result.processes.reserve(result.table.size());
    for (const auto &p : std::as_const(result.table)) {
        if (p.pid <= 0)
            continue;
        seen.insert(p.pid);

        Core::ProcessSample s;
        s.pid = p.pid;
        s.ppid = p.ppid;
        s.uid = p.uid;
        // The name and the application root follow from the path: worked out
        // once per incarnation, not on every pass.
        auto identity = identities_.find(p.pid);
        if (identity == identities_.end() || identity->startTicks != p.startTicks || identity->path != p.exePath) {
            Identity fresh{p.startTicks, p.exePath, p.exePath.isEmpty() ? p.name : Core::Text::lastPathComponent(p.exePath),
                           std::nullopt};
            if (!p.exePath.isEmpty() && bundleRootFor_)
                fresh.bundleRoot = bundleRootFor_(p.exePath);
            identity = identities_.insert(p.pid, std::move(fresh));
        }
        s.path = identity->path;
        s.name = identity->name;
        s.bundleRoot = identity->bundleRoot;
        s.footprint = p.footprint;
        s.cpuTimeNs = p.cpuTimeNs;
        s.energyNJ = 0;
        s.startTime = p.startTime;

        const auto previous = previousCPU_.constFind(p.pid);
        if (previous != previousCPU_.cend() && s.cpuTimeNs >= previous->cpuTimeNs) {
            const double dt = now.timeIntervalSince(previous->time);
            if (dt > 0) {
                result.cpuPercent.insert(p.pid, double(s.cpuTimeNs - previous->cpuTimeNs) / 1e9 / dt * 100.0);
                // No energy counter on Linux, so no energy rate either.
            }
        }
        previousCPU_.insert(p.pid, CPUReading{s.cpuTimeNs, s.energyNJ, now});

        if (p.uid == roots_.uid) {
            s.cwd = p.cwd;
            auto cached = envCache_.find(p.pid);
            if (cached == envCache_.end() || cached->startTicks != p.startTicks) {
                cached = envCache_.insert(p.pid, Environment{p.startTicks, p.startTime, p.environment, p.arguments});
            }
            s.environment = cached->environment;
            s.arguments = cached->arguments;
        }
        result.processes.append(std::move(s));
    }

    for (auto it = previousCPU_.begin(); it != previousCPU_.end();)
        it = seen.contains(it.key()) ? std::next(it) : previousCPU_.erase(it);
    for (auto it = envCache_.begin(); it != envCache_.end();)
        it = seen.contains(it.key()) ? std::next(it) : envCache_.erase(it);
    for (auto it = identities_.begin(); it != identities_.end();)
        it = seen.contains(it.key()) ? std::next(it) : identities_.erase(it);

    lastTable_ = result.table;
    return result;
}

QSet<qint32> ProcessProbe::launchdPass() const
{
    return Platform::ServiceManager::servicePids(lastTable_, roots_.uid);
}
