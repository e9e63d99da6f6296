// Measuring a large tree of small files (the platform walk, the trash
// mover's measure, and du on the same tree), and one full reading of this
// machine's vital signs.
#include "Ferrowick/services/Shell.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/files/FolderSize.h"
#include "Platform/proc/VitalsReaders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFiles = 100000;
constexpr int kFilesPerFolder = 1000;

// Generated once per run under /tmp; QTemporaryDir removes it at exit.
const QTemporaryDir &smallFileTree()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ferrowick-bench-XXXXXX"));
        const QByteArray content(100, 'x');
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = d->path() + QStringLiteral("/d%1").arg(i / kFilesPerFolder);
            if (i % kFilesPerFolder == 0)
                QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/f%1").arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
        return d;
    }();
    return *dir;
}

void BM_AllocatedSizeOfSmallFiles(benchmark::State &state)
{
    const QString root = smallFileTree().path();
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::FolderSize::allocatedSize(root));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_AllocatedSizeOfSmallFiles)->Unit(benchmark::kMillisecond);

void BM_TrashAllocatedSizeOfSmallFiles(benchmark::State &state)
{
    const QString root = smallFileTree().path();
    quint64 bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = Trash::allocatedSize(root));
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TrashAllocatedSizeOfSmallFiles)->Unit(benchmark::kMillisecond);

// The same tree through `du -s -B1 -x` (a whole process run per iteration), as
// the yardstick; its figure also includes the folders' own blocks.
void BM_DuOfSmallFiles(benchmark::State &state)
{
    const QString root = smallFileTree().path();
    const auto du = Shell::which(QStringLiteral("du"), {QStringLiteral("/usr/bin/du"), QStringLiteral("/bin/du")});
    if (!du) {
        state.SkipWithError("du not found");
        return;
    }
    double bytes = 0;
    for (auto _ : state) {
        const Shell::Result r = Shell::run(
            *du, {QStringLiteral("-s"), QStringLiteral("-B1"), QStringLiteral("-x"), root}, std::nullopt, 120);
        bytes = r.stdout.section(u'\t', 0, 0).toDouble();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_DuOfSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullVitalsReading(benchmark::State &state)
{
    using namespace Platform::VitalsReaders;
    const QString proc = QStringLiteral("/proc");
    const QString sys = QStringLiteral("/sys");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cpuTicks(proc));
        benchmark::DoNotOptimize(gpuUtilization(sys));
        benchmark::DoNotOptimize(diskByteCounters(proc, sys));
        benchmark::DoNotOptimize(rootVolumeCapacity());
        benchmark::DoNotOptimize(interfaceByteCounters(proc, sys));
        benchmark::DoNotOptimize(batteryInfo(sys));
        benchmark::DoNotOptimize(thermalState(sys));
        benchmark::DoNotOptimize(uptime(proc));
        benchmark::DoNotOptimize(loadAverage(proc));
    }
}
BENCHMARK(BM_FullVitalsReading)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
