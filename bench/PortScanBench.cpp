// One full listening-socket scan on this machine (socket-diagnostics dumps of
// both families, then socket inodes matched to the user's processes through
// /proc/<pid>/fd), and its two halves on their own.
#include "Platform/net/SocketTable.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace Platform;

namespace {

// Shared by the four benchmarks, so they all read the same tree.
const QString procRoot = QStringLiteral("/proc");

void fullListeningScan(benchmark::State &state)
{
    // Read before the loop, so the timings leave this call out.
    const quint32 uid = ::getuid();
    qsizetype found = 0;
    for (auto _ : state) {
        const auto owned = SocketTable::listeningOwned(procRoot, uid);
        // Overwritten on each iteration: the counter reports the last scan's size, not a sum or an
        // average.
        found = owned.size();
        benchmark::DoNotOptimize(owned);
    }
    state.counters["sockets"] = double(found);
}

void listeningDumpOnly(benchmark::State &state)
{
    for (auto _ : state) {
        // Takes no uid, unlike the full scan: the sockets are not matched to a user's processes
        // here.
        const auto sockets = SocketTable::listening(procRoot);
        benchmark::DoNotOptimize(sockets);
    }
}

void descriptorWalkOnly(benchmark::State &state)
{
    const quint32 uid = ::getuid();
    qsizetype processes = 0;
    for (auto _ : state) {
        const auto walked = SocketTable::processDescriptors(procRoot, uid);
        processes = walked.size();
        // Keeps the compiler from discarding the result as unused.
        benchmark::DoNotOptimize(walked);
    }
    state.counters["processes"] = double(processes);
}

// Not one of the listening scan's halves: a separate call, timed with the same root and uid.
void trafficScan(benchmark::State &state)
{
    const quint32 uid = ::getuid();
    for (auto _ : state) {
        const auto traffic = SocketTable::trafficByPid(procRoot, uid);
        benchmark::DoNotOptimize(traffic);
    }
}

} // namespace

// The same unit for all four lets the halves be compared directly with the full scan.
BENCHMARK(fullListeningScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(listeningDumpOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(descriptorWalkOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(trafficScan)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
