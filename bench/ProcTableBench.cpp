// One full read of this machine's process table, as the process probe does
// each pass (details for our own user), and one memory reading. And the
// passes after the first of one scanner over a developer's crowd, as the
// process probe reads it pass after pass. Run it in a pid namespace of its
// own (unshare --pid --fork --mount-proc) to read the crowd alone.
#include "Ferrowick/engine/probes/ProcessProbe.h"
#include "Platform/proc/MemInfo.h"
#include "Platform/proc/ProcTable.h"

#include "DeveloperCrowd.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <thread>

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

// The crowd's helper forks before the benchmark has threads of its own.
const bool crowdHelperStarted = (DeveloperCrowd::prepare(), true);

// Runs `pass` over a developer's crowd of `range(0)` processes after it has
// aged, twice untimed (the first sight of each process and the second, which
// holds its files for the passes to come), then timed, each pass `range(1)`
// seconds after the one before (2 with the window open, 10 hidden). Returns
// what the last pass returned.
template <typename Pass>
qsizetype passesOverCrowd(benchmark::State &state, Pass pass)
{
    DeveloperCrowd::Crowd crowd(int(state.range(0)));
    if (!crowdHelperStarted || !crowd.ready()) {
        state.SkipWithError("no crowd");
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(11));
    pass();
    qsizetype last = pass();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::seconds(state.range(1)));
        state.ResumeTiming();
        last = pass();
    }
    return last;
}

// A scanner's passes, arguments read once per incarnation, as the probe
// asks for them.
void developerCrowdPass(benchmark::State &state)
{
    Platform::ProcTable::Options options;
    options.detailsUid = quint32(::geteuid());
    options.environmentKeys = {"TERM_PROGRAM", "VSCODE_PID", "TMUX"};
    QHash<qint32, quint64> offered;
    options.wantsArguments = [&](qint32 pid, quint64 startTicks) {
        const auto at = offered.constFind(pid);
        if (at != offered.cend() && *at == startTicks)
            return false;
        offered.insert(pid, startTicks);
        return true;
    };
    Platform::ProcTable::Scanner scanner(options);
    QList<Platform::ProcTable::Process> rows;
    state.counters["processes"] = double(passesOverCrowd(state, [&] {
        scanner.read(rows);
        return rows.size();
    }));
}
BENCHMARK(developerCrowdPass)
    ->Args({240, 2})
    ->Args({1800, 2})
    ->Args({1800, 10})
    ->Iterations(15)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The same passes through the process probe: the table and the samples
// made of it.
void developerCrowdProbePass(benchmark::State &state)
{
    ProcessProbe probe;
    state.counters["processes"] = double(passesOverCrowd(state, [&] { return probe.read().processes.size(); }));
}
BENCHMARK(developerCrowdProbePass)
    ->Args({1800, 2})
    ->Iterations(15)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void memInfo(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::MemInfo::read());
}
BENCHMARK(memInfo)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
