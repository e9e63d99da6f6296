// One port-probe scan of this machine's processes: with a cold cache (every
// process of the user walked) and with a warm one (descriptor counts only).
#include "Ferrowick/features/localhost/PortProbe.h"
#include "Platform/proc/ProcTable.h"

#include <QCoreApplication>
#include <QCoroTask>

#include "BenchMain.h"
#include "LoopbackListener.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

QList<Core::ProcessSample> machineProcesses()
{
    QList<Core::ProcessSample> samples;
    for (const auto &p : Platform::ProcTable::read({})) {
        Core::ProcessSample s;
        s.pid = p.pid;
        s.uid = p.uid;
        samples << s;
    }
    return samples;
}

void report(benchmark::State &state, const PortProbe &probe, const QList<Core::ProcessSample> &processes,
            qsizetype ports)
{
    const auto own = std::count_if(processes.cbegin(), processes.cend(),
                                   [&](const auto &p) { return p.uid == probe.myUID() && p.pid > 0; });
    state.counters["processes"] = double(own);
    state.counters["ports"] = double(ports);
}

// Every scan runs 31 s after the last one, so no cached walk may be reused.
void coldScan(benchmark::State &state)
{
    const auto processes = machineProcesses();
    auto now = std::make_shared<std::atomic<double>>(Core::Date::now().secondsSince1970);
    PortProbe probe(Platform::SystemRoots{.clock = [now] { return Core::Date{now->load()}; }});
    qsizetype ports = 0;
    for (auto _ : state) {
        *now = *now + 31;
        ports = QCoro::waitFor(probe.scan(processes)).size();
    }
    report(state, probe, processes, ports);
}

// The clock stands still: unchanged processes cost one descriptor count each.
void warmScan(benchmark::State &state)
{
    const auto processes = machineProcesses();
    const Core::Date fixed = Core::Date::now();
    PortProbe probe(Platform::SystemRoots{.clock = [fixed] { return fixed; }});
    qsizetype ports = QCoro::waitFor(probe.scan(processes)).size();
    for (auto _ : state)
        ports = QCoro::waitFor(probe.scan(processes)).size();
    report(state, probe, processes, ports);
}

} // namespace

BENCHMARK(coldScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(warmScan)->Unit(benchmark::kMicrosecond);

// Awaiting the scan needs an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int listeners[] = {listenOnLoopback(), listenOnLoopback()};
    const int status = runBenchmarks(argc, argv);
    for (const int fd : listeners)
        if (fd >= 0)
            ::close(fd);
    return status;
}
