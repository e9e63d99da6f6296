// What one sampler pass costs the memory page: a snapshot of 300 app groups
// (footprints moving a little every pass, as they do) applied to the page —
// filter, order and the cards in view refreshed — with and without painting
// the page afterwards (only what changed; every card in view; the whole page
// grabbed). At a 2 s cadence, 2 ms would be 0.1 % of a core.
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/model/Snapshot.h"

#include "BenchApp.h"
#include "MadeUpApps.h"
#include "PageBenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// With `everyCardChanges`, every group's CPU share moves enough between the
// two passes to change its text, so every card in view is drawn again.
Snapshot busySnapshot(int pass, bool everyCardChanges = false)
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.memory.total = 32ull << 30;
    s.memory.used = 20ull << 30;
    s.unknownFootprint = 3ull << 30;
    s.groups = MadeUpApps::groups(300, pass, everyCardChanges ? pass * 5 : 0);
    std::stable_sort(s.groups.begin(), s.groups.end(),
                     [](const Core::AppGroup &a, const Core::AppGroup &b) { return a.footprint > b.footprint; });
    return s;
}

AppModel &model()
{
    static AppModel *m = benchApp();
    return *m;
}

MemoryView::Actions inert()
{
    MemoryView::Actions a;
    a.quit = [](const Core::AppGroup &, bool) {};
    a.killOrphans = [](const QList<ProcessControl::Target> &) {};
    a.confirmForceQuit = [](QWidget *, const Core::AppGroup &, std::function<void(bool)> answer) { answer(false); };
    a.reveal = [](const QString &) {};
    return a;
}

enum class Paint { none, changed, allChanged, everything };

void applySnapshot(benchmark::State &state, Paint paint)
{
    const bool all = paint == Paint::allChanged;
    const Snapshot passes[2] = {busySnapshot(0, all), busySnapshot(1, all)};
    model().setSnapshot(passes[0]);
    MemoryView view(model().workspace(), model().get<MemoryHistory>(), inert());
    MemoryFeature::showPasses(view, model().passes());
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    int pass = 0;
    for (auto _ : state) {
        model().setSnapshot(passes[++pass % 2]); // the page follows the model's signal
        if (paint == Paint::changed || paint == Paint::allChanged)
            QApplication::processEvents(); // on screen: the parts that changed drawn again
        else if (paint == Paint::everything)
            benchmark::DoNotOptimize(view.grab());
    }
    state.counters["groups"] = 300;
}
BENCHMARK_CAPTURE(applySnapshot, apply, Paint::none)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(applySnapshot, applyAndRepaint, Paint::changed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(applySnapshot, applyAndRepaintEveryCard, Paint::allChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(applySnapshot, applyAndGrab, Paint::everything)->Unit(benchmark::kMicrosecond);

void orderGroups(benchmark::State &state)
{
    const Snapshot s = busySnapshot(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoryRules::ordered(s.groups, std::nullopt));
}
BENCHMARK(orderGroups)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
