// What one keystroke in the command palette costs: building the registry's
// list from the model and ranking it for a three-letter query, with 300
// processes (each its own app group) and 50 listening ports in the snapshot.
// A keystroke must stay well inside one 16 ms frame.
//
// keyToPaint measures what the user sees: a key event posted to the open
// palette over the real main window until the window has painted the new
// list, over the overview and over the memory page, on a quiet machine and
// with two other cores kept busy by spinning threads.

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/PaletteRanking.h"
#include "PageBenchMain.h"
#include "PaletteModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using PaletteBenchModel::model;
using PaletteBenchModel::windowState;

void registryBuild(benchmark::State &state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<PaletteCommand> list = CommandRegistry::commands(model(), windowState());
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
        const QList<PaletteCommand> ranked = PaletteRanking::rank(q, CommandRegistry::commands(model(), windowState()));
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
    CommandPaletteView view(model(), windowState());
    bool flip = false;
    for (auto _ : state) {
        view.searchField()->setText(flip ? QStringLiteral("qui") : QStringLiteral("sto"));
        flip = !flip;
    }
}
BENCHMARK(viewKeystroke)->Unit(benchmark::kMicrosecond);

// Threads that keep `count` cores busy for as long as they live.
class BusyCores {
public:
    explicit BusyCores(int count)
    {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile quint64 spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Notes that a widget painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One key posted to the palette's field, then the event loop runs until the
// field has painted: a window's widgets paint in one pass, so when the pass
// that painted the field returns, the whole change is on the screen's buffer.
// The keys type "node" and take it back again, letter by letter.
void keyToPaint(benchmark::State &state)
{
    const Section page = state.range(0) == 0 ? Section::overview : Section::memory;
    windowState().setSelection(page);
    windowState().setPaletteShown(false);
    MainWindow window(model(), windowState());
    window.resize(1200, 800);
    window.show();
    settle(200);
    windowState().setPaletteShown(true);
    settle(MainWindow::paletteSpringMs + 100);
    CommandPaletteView *palette = window.commandPalette();
    if (!palette) {
        state.SkipWithError("no palette");
        return;
    }
    QLineEdit *field = palette->searchField();
    PaintWatch watch;
    field->installEventFilter(&watch);

    const BusyCores busy(int(state.range(1)));
    const QString word = QStringLiteral("node");
    int step = 0;
    for (auto _ : state) {
        const int at = step % 8;
        ++step;
        const bool typing = at < 4;
        const int key = typing ? Qt::Key_A + (word[at].unicode() - u'a') : Qt::Key_Backspace;
        const QString text = typing ? QString(word[at]) : QString();
        watch.painted = false;
        QApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["commands"] = double(CommandRegistry::commands(model(), windowState()).size());
    windowState().setPaletteShown(false);
    windowState().setSelection(Section::overview);
}
// Page (0 overview, 1 memory) and busy cores.
BENCHMARK(keyToPaint)
    ->ArgNames({"memoryPage", "busyCores"})
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
