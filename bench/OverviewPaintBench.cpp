// What one sampler pass costs the main window while it shows the overview:
// a new snapshot and vitals sample handed to the model, the cards brought up
// to date and what changed painted into the window's backing store. Measured
// in the light and the dark scheme (their cards differ in translucency). At a
// 2 s cadence, 2 ms would be 0.1 % of a core.
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/Theme.h"

#include "BenchApp.h"
#include "OverviewPasses.h"
#include "PageBenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

AppModel &model()
{
    static AppModel *m = benchApp();
    return *m;
}

WindowState &windowState()
{
    static auto *state = new WindowState(model());
    return *state;
}

// What the sampler hands the model after a pass, without the guard and the
// widgets' file, which do not paint.
void publish(AppModel &model, int pass)
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.tick = pass;
    s.memory = OverviewPasses::memory(pass);
    s.unknownFootprint = OverviewPasses::unknownFootprint;
    s.groups = OverviewPasses::groups(pass);
    model.setSnapshot(s);
    model.get<VitalsStore>().ingest(OverviewPasses::vitals(pass), s.memory);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void overviewPass(benchmark::State &state, bool dark)
{
    Theme::applyPalette(*qApp, dark);
    windowState().setSelection(Section::overview);
    windowState().setWelcomeShown(false);
    int pass = 0;
    for (; pass < 30; ++pass) // a history in every sparkline
        publish(model(), pass);
    MainWindow window(model(), windowState());
    window.resize(1200, 780);
    window.show();
    settle();
    const int blursBefore = CardShadow::blurs();
    for (auto _ : state) {
        publish(model(), ++pass);
        settle();
    }
    state.counters["shadowBlurs"] = CardShadow::blurs() - blursBefore; // 0: drawn from the cached pictures
}
BENCHMARK_CAPTURE(overviewPass, light, false)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK_CAPTURE(overviewPass, dark, true)->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
