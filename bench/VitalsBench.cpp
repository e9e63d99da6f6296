// One full pass of the vitals probe on this machine, as the sampler runs it:
// every reading plus the hop onto the probe's strand and back.
#include "Ferrowick/features/vitals/VitalsProbe.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

void BM_VitalsProbePass(benchmark::State &state)
{
    VitalsProbe probe;
    QCoro::waitFor(probe.sample()); // the first pass fills the caches
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(probe.sample()));
}
BENCHMARK(BM_VitalsProbePass)->Unit(benchmark::kMicrosecond)->UseRealTime(); // the work runs on the strand

// A pass with both caches expired each time: the volume and battery readings too.
void BM_VitalsProbePassUncached(benchmark::State &state)
{
    double now = 0;
    VitalsProbe probe(Platform::SystemRoots{.clock = [&now] { return Core::Date{now += 1000}; }});
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(probe.sample()));
}
BENCHMARK(BM_VitalsProbePassUncached)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the awaits need an event loop
    return runBenchmarks(argc, argv);
}
