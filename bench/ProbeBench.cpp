// One process-probe pass and one memory-probe pass on this machine, awaited
// from the main thread the way the sampler awaits them.
#include "Ferrowick/engine/probes/MemoryProbe.h"
#include "Ferrowick/engine/probes/ProcessProbe.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Every later pass: arguments and environment come from the cache.
void processProbePass(benchmark::State &state)
{
    ProcessProbe probe;
    QCoro::waitFor(probe.sample());
    qsizetype processes = 0;
    for (auto _ : state) {
        const auto result = QCoro::waitFor(probe.sample());
        processes = result.processes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["processes"] = double(processes);
}
BENCHMARK(processProbePass)->Unit(benchmark::kMillisecond);

// The first pass of a probe reads every own process's arguments and environment.
void processProbeFirstPass(benchmark::State &state)
{
    for (auto _ : state) {
        ProcessProbe probe;
        benchmark::DoNotOptimize(QCoro::waitFor(probe.sample()));
    }
}
BENCHMARK(processProbeFirstPass)->Unit(benchmark::kMillisecond);

void memoryProbePass(benchmark::State &state)
{
    MemoryProbe probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(probe.sample()));
}
BENCHMARK(memoryProbePass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the awaits run an event loop
    return runBenchmarks(argc, argv);
}
