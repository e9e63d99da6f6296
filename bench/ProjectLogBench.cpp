// A project that prints 1 000 000 short lines as fast as it can: the lines go
// through the runner's pipes and line splitting into the store's 2 000-line
// log and the visible log view, as the project detail feeds it. A second
// case prints 100 MB without a line break. Reports the lines per second that reached the
// store, the longest time the GUI thread went without turning its event loop,
// and the resident memory before and after.

#include "BenchModel.h"
#include "PageBenchMain.h"

#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/ProjectDetail.h"
#include "Ferrowick/ui/LogView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Argument 0 or 1 (the view shows the lines); `command` prints the output.
void runLog(benchmark::State &state, const QString &command)
{
    ProjectsStore store(*benchEnvironment().defaults, nullptr, QStringLiteral("/bin/sh"));
    LogView view;
    view.resize(800, 600);
    view.show();
    // The first paint and font loading are not part of the run.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const Core::Project project(QStringLiteral("bench"), QStringLiteral("bench"), Core::Project::Kind::custom,
                                QDir::tempPath(), command, std::nullopt, std::nullopt, QStringLiteral("Bench"));
    const bool withView = state.range(0) != 0;
    double worstAppendMs = 0;
    if (withView) {
        QObject::connect(&store, &ProjectsStore::logReset, &view, [&] { view.setLines({}); });
        QObject::connect(&store, &ProjectsStore::logAppended, &view, [&](const QString &, const QStringList &lines) {
            QElapsedTimer t;
            t.start();
            view.appendLines(ProjectDetail::shownLines(lines), ProjectsStore::logCapacity);
            worstAppendMs = std::max(worstAppendMs, double(t.nsecsElapsed()) / 1e6);
        });
    }

    double worstStallMs = 0, rate = 0, rssBefore = 0, rssAfter = 0;
    for (auto _ : state) {
        rssBefore = residentMiB();
        const quint64 receivedBefore = store.linesReceived();
        // A zero timer fires on every turn of the event loop: the gaps between
        // its shots are the GUI thread's stalls.
        QElapsedTimer clock;
        qint64 lastTurn = 0;
        qint64 worst = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - lastTurn);
            lastTurn = now;
        });
        QEventLoop loop;
        QObject::connect(&store, &ProjectsStore::exitStatusChanged, &loop, &QEventLoop::quit);
        clock.start();
        turns.start();
        store.start(project);
        loop.exec();
        QCoreApplication::processEvents(); // the lines posted before the exit
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        turns.stop();
        rate = double(store.linesReceived() - receivedBefore) / seconds;
        worstStallMs = std::max(worstStallMs, double(worst) / 1e6);
        rssAfter = residentMiB();
        if (store.log(project.id)->size() > ProjectsStore::logCapacity)
            state.SkipWithError("the log holds more than 2000 lines");
    }
    state.counters["lines_per_s"] = rate;
    state.counters["max_gui_stall_ms"] = worstStallMs;
    state.counters["rss_before_MiB"] = rssBefore;
    state.counters["rss_after_MiB"] = rssAfter;
    state.counters["view_lines"] = double(view.lines().size());
    state.counters["max_view_append_ms"] = worstAppendMs;
}

void BM_MillionLinesIntoTheLog(benchmark::State &state) { runLog(state, QStringLiteral("seq 1 1000000")); }

// 100 MB without a line break: cut into 64 KiB lines.
void BM_HundredMegabytesWithoutBreaks(benchmark::State &state)
{
    runLog(state, QStringLiteral("head -c 100000000 /dev/zero | tr '\\0' x"));
}

} // namespace

BENCHMARK(BM_HundredMegabytesWithoutBreaks)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Argument 1: the log view shows the lines; 0: the store alone.
BENCHMARK(BM_MillionLinesIntoTheLog)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
