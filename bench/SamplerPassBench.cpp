// One sampler pass over this machine with a crowd of extra processes the
// benchmark starts itself (`sleep`s sharing one executable): the process
// probe, the grouping and the port probe, as the sampler runs them after its
// first pass. And one health refresh of 64 loopback listeners that accept and
// never answer.
#include "Core/ProcessGrouper.h"
#include "Ferrowick/engine/probes/ProcessProbe.h"
#include "Ferrowick/features/localhost/HealthChecker.h"
#include "Ferrowick/features/localhost/PortProbe.h"
#include "Platform/desktop/DesktopApps.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "BenchMain.h"
#include "DeveloperCrowd.h"
#include "LoopbackListener.h"
#include "SleepingProcesses.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

ProcessProbe::BundleRootFor installedRoots()
{
    return [](const QString &exe) { return Platform::DesktopApps::Index::installed().rootContaining(exe); };
}

struct Pass {
    ProcessProbe processes{{}, installedRoots()};
    PortProbe ports;
    Core::ProcessGrouper::Memo grouping;

    qsizetype run(qsizetype *portCount = nullptr)
    {
        const ProcessProbe::Result r = QCoro::waitFor(processes.sample());
        const auto groups = grouping.group(r.processes, {}, r.cpuPercent, r.energy);
        const auto found = QCoro::waitFor(ports.scan(r.processes));
        benchmark::DoNotOptimize(groups);
        if (portCount)
            *portCount = found.size();
        return r.processes.size();
    }
};

// The crowd of the size asked, started once for all the runs of one size
// and given time to age: a process younger than 10 s is read whole on
// every pass, and a desktop's processes are mostly old.
const SleepingProcesses &agedCrowd(int size, int extraArguments = 0)
{
    static std::unique_ptr<SleepingProcesses> crowd;
    static std::pair<int, int> shape;
    if (!crowd || shape != std::pair(size, extraArguments)) {
        crowd.reset();
        crowd = std::make_unique<SleepingProcesses>(size, extraArguments);
        shape = {size, extraArguments};
        std::this_thread::sleep_for(std::chrono::seconds(11));
    }
    return *crowd;
}

// Every pass after the first: arguments and environment come from the
// probe's cache, and unchanged processes from the port probe's.
void samplerPass(benchmark::State &state)
{
    const SleepingProcesses &crowd = agedCrowd(int(state.range(0)));
    Pass pass;
    pass.run();
    qsizetype processes = 0, ports = 0;
    for (auto _ : state)
        processes = pass.run(&ports);
    state.counters["started"] = crowd.count();
    state.counters["processes"] = double(processes);
    state.counters["ports"] = double(ports);
    state.counters["residentMiB"] = residentMiB();
}
BENCHMARK(samplerPass)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The crowd's helper forks before the benchmark has threads of its own.
const bool crowdHelperStarted = (DeveloperCrowd::prepare(), true);

// A pass every second over a developer's crowd (multi-threaded idle
// programs, wakers, a build's churn), after it has aged: the CPU the
// process probe, the grouping and the port scan take, cold as between a
// sampler's passes.
void developerSamplerPass(benchmark::State &state)
{
    DeveloperCrowd::Crowd crowd(int(state.range(0)));
    if (!crowdHelperStarted || !crowd.ready()) {
        state.SkipWithError("no crowd");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(11));
    Pass pass;
    pass.run();
    qsizetype processes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
        processes = pass.run();
    }
    state.counters["processes"] = double(processes);
}
BENCHMARK(developerSamplerPass)
    ->Arg(240)
    ->Arg(1800)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The first pass of a fresh sampler: every own process's arguments and
// environment are read, every own process's descriptors walked.
void firstSamplerPass(benchmark::State &state)
{
    agedCrowd(int(state.range(0)), int(state.range(1)));
    qsizetype processes = 0;
    for (auto _ : state) {
        Pass pass;
        processes = pass.run();
    }
    state.counters["processes"] = double(processes);
    state.counters["residentMiB"] = residentMiB();
}
BENCHMARK(firstSamplerPass)
    ->Args({1000, 0})
    ->Args({1000, 200})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void healthRefreshOfSilentListeners(benchmark::State &state)
{
    std::vector<int> listeners;
    QList<quint16> ports;
    for (int i = 0; i < state.range(0); ++i) {
        const int fd = listenOnLoopback();
        if (fd < 0)
            continue;
        listeners.push_back(fd);
        ports << portOf(fd);
    }
    qsizetype answered = 0;
    for (auto _ : state) {
        HealthChecker checker; // a fresh one, so every port is probed
        answered = QCoro::waitFor(checker.refresh(ports)).size();
    }
    for (const int fd : listeners)
        ::close(fd);
    state.counters["ports"] = double(ports.size());
    state.counters["results"] = double(answered);
}
BENCHMARK(healthRefreshOfSilentListeners)
    ->Arg(64)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the awaits run an event loop
    return runBenchmarks(argc, argv);
}
