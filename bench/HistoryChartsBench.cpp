// What the history page costs for a full day: 2 880 samples (one every 30 s)
// of 40 apps, prepared (range, buckets, peaks, top six, series) and drawn
// into both charts. Target: under 50 ms, so switching the range or a new
// sample every 30 s never stalls the window.
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/HistoryRecord.h"
#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/features/history/ui/HistoryView.h"
#include "Ferrowick/model/AppModel.h"

#include "BenchApp.h"
#include "PageBenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const Core::Date now{1'700'000'000};

QList<Core::HistorySample> day()
{
    QList<Core::HistorySample> out;
    for (int i = 0; i < 2880; ++i) {
        Core::HistorySample s;
        s.t = now.addingTimeInterval(-30.0 * (2879 - i));
        s.used = quint64((12 + 4 * std::sin(i / 200.0)) * 1073741824.0);
        for (int a = 0; a < 40; ++a)
            s.apps.insert(QStringLiteral("dev.example.App%1").arg(a),
                          quint64((2.0 / (1 + a) + 0.3 * std::sin((i + 37 * a) / 90.0) + 0.4) * 1073741824.0));
        out << s;
    }
    return out;
}

AppModel &model()
{
    static AppModel *m = [] {
        auto *created = benchApp();
        QHash<QString, QString> names;
        for (int a = 0; a < 40; ++a)
            names.insert(QStringLiteral("dev.example.App%1").arg(a), QStringLiteral("App %1").arg(a));
        created->get<GuardStore>().setAppNames(names);
        created->get<HistoryRecord>().setSamples(day());
        return created;
    }();
    return *m;
}

void prepare(benchmark::State &state)
{
    const HistoryRecord &g = model().get<HistoryRecord>();
    for (auto _ : state)
        benchmark::DoNotOptimize(HistoryRules::prepare(g.samples(), g.appNames(), 24, now));
}
BENCHMARK(prepare)->Unit(benchmark::kMillisecond);

void prepareAndDraw(benchmark::State &state)
{
    HistoryView view(
        model().get<MemoryHistory>(), [] { return now; }, 64ull << 30);
    view.resize(1100, 900);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.refresh();
        benchmark::DoNotOptimize(view.totalChart()->grab());
        benchmark::DoNotOptimize(view.byAppChart()->grab());
    }
}
BENCHMARK(prepareAndDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
