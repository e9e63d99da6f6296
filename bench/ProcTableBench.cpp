// One full read of this machine's process table, as the process probe does
// each pass (details for our own user), and one memory reading.
#include "Platform/proc/MemInfo.h"
#include "Platform/proc/ProcTable.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

void processTable(benchmark::State &state)
{
    Platform::ProcTable::Options options;
    options.detailsUid = quint32(::geteuid());
    options.environmentKeys = {"TERM_PROGRAM", "VSCODE_PID", "TMUX"};
    options.bootTime = Platform::ProcTable::readBootTime();
    qsizetype processes = 0;
    for (auto _ : state) {
        const auto table = Platform::ProcTable::read(options);
        processes = table.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["processes"] = double(processes);
}
BENCHMARK(processTable)->Unit(benchmark::kMillisecond);

void processTableWithoutArguments(benchmark::State &state)
{
    // Arguments and environment are read once per process incarnation; this
    // is the cost of every later pass.
    Platform::ProcTable::Options options;
    options.detailsUid = quint32(::geteuid());
    options.bootTime = Platform::ProcTable::readBootTime();
    options.wantsArguments = [](qint32, quint64) { return false; };
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::ProcTable::read(options));
}
BENCHMARK(processTableWithoutArguments)->Unit(benchmark::kMillisecond);

void memInfo(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::MemInfo::read());
}
BENCHMARK(memInfo)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
