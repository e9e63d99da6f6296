#include "Ferrowick/engine/probes/ProcessProbe.h"

#include "Core/Launcher.h"
#include "Core/Text.h"
#include "Platform/proc/ProcTableRows.h"
#include "Platform/proc/ServiceManager.h"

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
        const auto cached = known_.constFind(pid);
        return cached == known_.cend() || !cached->environment || cached->environment->startTicks != startTicks;
    };
    scanner_ = std::make_unique<Platform::ProcTable::Scanner>(std::move(options));
}

ProcessProbe::~ProcessProbe() { strand_.waitForDone(); }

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

ProcessProbe::Result ProcessProbe::read()
{
    return strand_.run([this] { return samplePass(); }).result();
}

QSet<qint32> ProcessProbe::readLaunchdPIDs(qint64 tick)
{
    if (tick % 10 != 1 && !cachedLaunchd_.isEmpty())
        return cachedLaunchd_;
    cachedLaunchd_ = strand_.run([this] { return launchdPass(); }).result();
    return cachedLaunchd_;
}

ProcessProbe::Result ProcessProbe::samplePass()
{
    const Core::Date now = roots_.clock();
    Result result;
    QList<Platform::ProcTable::Process> &table = tables_.take();
    scanner_->read(table);
    QList<Core::ProcessSample> &samples = samples_.take();
    // Filled in place, like the rows: a pass makes thousands, most as they
    // were the pass before.
    Platform::ProcTable::RowsInPlace<Core::ProcessSample> rows(samples);
    using Platform::ProcTable::keep;

    const quint64 pass = ++passes_;
    result.cpuPercent.reserve(table.size());
    for (const auto &p : std::as_const(table)) {
        if (p.pid <= 0)
            continue;
        // One look-up per process for all that is kept of it.
        Known &k = known_[p.pid];
        k.pass = pass;

        Core::ProcessSample &s = rows.next(p.pid);
        s.pid = p.pid;
        s.ppid = p.ppid;
        s.uid = p.uid;
        // The name and the application root follow from the path: worked out
        // once per incarnation, not on every pass.
        if (!k.identity || k.identity->startTicks != p.startTicks || k.identity->path != p.exePath) {
            Identity fresh{p.startTicks, p.exePath,
                           p.exePath.isEmpty() ? p.name : Core::Text::lastPathComponent(p.exePath), std::nullopt};
            if (!p.exePath.isEmpty() && bundleRootFor_)
                fresh.bundleRoot = bundleRootFor_(p.exePath);
            k.identity = std::move(fresh);
        }
        keep(s.path, k.identity->path);
        keep(s.name, k.identity->name);
        keep(s.bundleRoot, k.identity->bundleRoot);
        s.footprint = p.footprint;
        s.cpuTimeNs = p.cpuTimeNs;
        s.energyNJ = 0;
        s.startTime = p.startTime;

        if (k.cpu && s.cpuTimeNs >= k.cpu->cpuTimeNs) {
            const double dt = now.timeIntervalSince(k.cpu->time);
            if (dt > 0) {
                result.cpuPercent.insert(p.pid, double(s.cpuTimeNs - k.cpu->cpuTimeNs) / 1e9 / dt * 100.0);
                // No energy counter on Linux, so no energy rate either.
            }
        }
        k.cpu = CPUReading{s.cpuTimeNs, s.energyNJ, now};

        if (p.uid == roots_.uid) {
            keep(s.cwd, p.cwd);
            if (!k.environment || k.environment->startTicks != p.startTicks)
                k.environment = Environment{p.startTicks, p.startTime, p.environment, p.arguments};
            keep(s.environment, k.environment->environment);
            if (!s.arguments.bytes().isSharedWith(k.environment->arguments.bytes()))
                s.arguments = k.environment->arguments;
        } else {
            s.cwd.reset();
            if (!s.environment.isEmpty())
                s.environment.clear();
            if (!s.arguments.isEmpty())
                s.arguments = {};
        }
        rows.keep();
    }
    rows.finish();
    // What was not seen this pass has ended; each sample saw one entry.
    if (known_.size() > samples.size()) {
        for (auto it = known_.begin(); it != known_.end();)
            it = it->pass == pass ? std::next(it) : known_.erase(it);
    }

    // Copies that share the lists: the next passes fill them again once
    // these are let go of.
    result.table = table;
    result.processes = samples;
    lastTable_ = table;
    return result;
}

QSet<qint32> ProcessProbe::launchdPass() const { return Platform::ServiceManager::servicePids(lastTable_, roots_.uid); }
