#include "Core/Treemap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Folder children as a storage map meets them: mostly small files, a few
// huge ones (log-normal sizes, with some empty entries), fixed seed so
// every run measures the same input.
QList<double> folderSizes(int count)
{
    std::mt19937_64 random(20240501);
    std::lognormal_distribution<double> size(9.0, 2.8);
    std::uniform_int_distribution<int> emptyChance(0, 49);
    QList<double> sizes;
    sizes.reserve(count);
    for (int i = 0; i < count; ++i)
        sizes.append(emptyChance(random) == 0 ? 0.0 : std::round(size(random)));
    return sizes;
}

void squarify(benchmark::State &state)
{
    const QList<double> sizes = folderSizes(int(state.range(0)));
    const Core::Rect bounds{0, 0, 1280, 800};
    for (auto _ : state) {
        QList<Core::Rect> rects = Core::Treemap::squarify(sizes, bounds);
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(squarify)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
