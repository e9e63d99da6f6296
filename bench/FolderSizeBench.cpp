// Measuring a large tree of small files, and one full reading of this
// machine's vital signs.
#include "Platform/FolderSize.h"
#include "Platform/VitalsReaders.h"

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
