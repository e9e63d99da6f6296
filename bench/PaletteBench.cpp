// What one keystroke in the command palette costs: building the registry's
// list from the model and ranking it for a three-letter query, with 300
// processes (each its own app group) and 50 listening ports in the snapshot.
// A keystroke must stay well inside one 16 ms frame.
#include "BenchModel.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/CommandRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

Snapshot busySnapshot()
{
    Snapshot s = Snapshot::empty(Core::Date::now());
    const QStringList names{"Firefox", "node", "Visual Studio Code", "python3", "postgres", "Slack",
                            "cargo", "java", "Docker Desktop", "vite"};
    for (int i = 0; i < 300; ++i) {
        Core::ProcessSample p;
        p.pid = 1000 + i;
        p.ppid = 1;
        p.name = names[i % names.size()] + QString::number(i);
        p.path = QStringLiteral("/usr/lib/app%1/bin/%2").arg(i).arg(p.name);
        p.footprint = quint64(600 - i) << 20;
        s.processes << p;

        Core::AppGroup g;
        g.key = p.path;
        g.name = p.name;
        g.leaderPID = p.pid;
        g.pids = {p.pid};
        g.footprint = *p.footprint; // largest first, as grouping orders them
        s.groups << g;
    }
    for (int i = 0; i < 50; ++i) {
        const quint16 port = quint16(3000 + 7 * i);
        s.ports << Core::ListeningPort{port, 1000 + i, i % 2 == 0, false};
        s.health.insert(port, i % 3 ? Core::PortHealth::healthy(200) : Core::PortHealth::unknown());
    }
    for (int i = 0; i < 5; ++i) {
        Core::Orphan o;
        o.process = s.processes[i * 7];
        s.orphans << o;
    }
    return s;
}

AppModel &model()
{
    static AppModel *m = [] {
        auto *created = new AppModel(benchEnvironment());
        created->setSnapshot(busySnapshot());
        return created;
    }();
    return *m;
}

void registryBuild(benchmark::State &state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<PaletteCommand> list = CommandRegistry::commands(model());
        count = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["commands"] = double(count);
}
BENCHMARK(registryBuild)->Unit(benchmark::kMicrosecond);

// The palette's work for one keystroke: a fresh list, ranked and cut to 60.
void keystroke(benchmark::State &state, const char *query)
{
    const QString q = QString::fromLatin1(query);
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<PaletteCommand> ranked =
            CommandPaletteView::State::rank(q, CommandRegistry::commands(model()));
        matches = ranked.size();
        benchmark::DoNotOptimize(ranked);
    }
    state.counters["rows"] = double(matches);
}
BENCHMARK_CAPTURE(keystroke, qui, "qui")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, sto, "sto")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke, xyz, "xyz")->Unit(benchmark::kMicrosecond);

// The same through the palette view: field, ranking and its rows (without
// painting).
void viewKeystroke(benchmark::State &state)
{
    CommandPaletteView view(model());
    bool flip = false;
    for (auto _ : state) {
        view.searchField()->setText(flip ? QStringLiteral("qui") : QStringLiteral("sto"));
        flip = !flip;
    }
}
BENCHMARK(viewKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The model reads the user's settings: give it an empty home of its own.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
