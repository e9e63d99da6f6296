// What the guard engine costs on the GUI thread. One step with 300 app
// groups and 50 orphans, as every sampler pass runs it (target: under
// 0.5 ms), and the step that also takes the 30-s history sample and runs the
// quit rules. Then the leak check over a full day of history for the 15
// heaviest apps, from its start to its last write-back (target: under 20 ms).
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/HistoryRecord.h"
#include "Ferrowick/features/history/HistoryStore.h"
#include "Ferrowick/model/Snapshot.h"
#include "Platform/session/UserDefaults.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>

namespace {

// Builds a guard store and its history on a temporary folder with a hand-set clock, then times
// them on made-up snapshots. Each benchmark makes its own Bench, moves `now` or fills the history,
// and calls step() or checkLeaks(). Work that outlives those calls is waited for with drain(),
// inside or outside the timing depending on what is measured. Both clocks capture `this` and read
// `now` at every call, so a Bench must stay where it was built.
struct Bench {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.path() + "/Ferrowick.conf"};
    double now = 1'700'000'000;
    // The store is given a raw pointer to the history, so it is declared after it and destroyed
    // before it.
    std::unique_ptr<HistoryRecord> history;
    std::unique_ptr<GuardStore> store;

    Bench()
    {
        history = std::make_unique<HistoryRecord>(dir.path() + "/history.json", [this] { return Core::Date{now}; });
        GuardStore::Environment env;
        env.defaults = &defaults;
        env.history = history.get();
        env.clock = [this] { return Core::Date{now}; };
        env.poster = [](const Platform::Notifications::Request &) {};
        // The made-up orphans carry this user's uid and pids that real processes could have, so
        // ending them is a stub that reports 0.
        env.killTree = [](const QList<ProcessControl::Target> &) { return 0; };
        env.runningApplications = [] {
            QList<RunningApplication> apps;
            for (int i = 0; i < 20; ++i) {
                RunningApplication a;
                a.pid = 5000 + i;
                a.bundleID = QStringLiteral("dev.example.App%1").arg(i);
                apps << a;
            }
            return apps;
        };
        env.terminate = [](const RunningApplication &) { return false; };
        env.open = [](const QString &) { return false; };
        env.activityKnown = [] { return true; };
        env.uid = quint32(::getuid());
        store = std::make_unique<GuardStore>(env);
        store->setAutoQuitOrphansMinutes(15);
        QList<Core::QuitRule> rules;
        // Rules cover App0 to App9, half of the 20 running applications; of those ten, crowded()
        // has groups for the even-numbered ones.
        for (int i = 0; i < 10; ++i)
            rules << Core::QuitRule{QStringLiteral("dev.example.App%1").arg(i), QStringLiteral("App"), 480};
        store->setQuitRules(rules);
    }
    void drain()
    {
        // There is no time limit: this returns once both are idle.
        while (history->busy() || store->leakCheckBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // A pass's step: the history's sample first, as its module comes first.
    void step(const Snapshot &s)
    {
        history->step(s.memory, s.groups);
        store->tick(s);
    }
};

Snapshot crowded()
{
    Snapshot s;
    s.memory.used = 12ull << 30;
    for (int i = 0; i < 300; ++i) {
        Core::AppGroup g;
        g.key = QStringLiteral("/opt/app%1").arg(i);
        g.name = QStringLiteral("App %1").arg(i);
        if (i % 2 == 0)
            g.bundleID = QStringLiteral("dev.example.App%1").arg(i);
        // Footprints fall in 4 MiB steps, from 1200 MiB for the first group to 4 MiB for the last.
        g.footprint = quint64(300 - i) << 22;
        s.groups << g;
    }
    for (int i = 0; i < 50; ++i) {
        Core::Orphan o;
        o.process.pid = 20000 + i;
        o.process.name = i % 5 == 0 ? QStringLiteral("postgres") : QStringLiteral("node");
        o.process.path = QStringLiteral("/usr/bin/") + o.process.name;
        o.process.uid = quint32(::getuid());
        o.process.startTime = Core::Date{1000.0 + i};
        o.leftBy = QStringLiteral("Terminal");
        s.orphans << o;
    }
    return s;
}

void BM_GuardStep(benchmark::State &state)
{
    Bench b;
    const Snapshot s = crowded();
    b.step(s); // the first step takes the history sample
    b.drain();
    for (auto _ : state) {
        b.now += 2;
        // With a 30 s interval the clock runs 2, 4, up to 28 s past the last sample, then jumps
        // back to 2, so no timed step is due a sample. lastRecorded() is dereferenced unchecked,
        // which relies on the step before the loop.
        if (b.now - b.history->lastRecorded()->secondsSince1970 >= HistoryRecord::interval)
            b.now = b.history->lastRecorded()->secondsSince1970 + 2; // stay between samples
        b.step(s);
    }
}
BENCHMARK(BM_GuardStep)->Unit(benchmark::kMicrosecond);

void BM_GuardStepWithHistorySample(benchmark::State &state)
{
    Bench b;
    b.store->setLeakAlerts(false); // the leak check is measured on its own
    const Snapshot s = crowded();
    for (auto _ : state) {
        b.now += 30;
        b.step(s);
        state.PauseTiming();
        // The sample's remaining work ends here, untimed, so it cannot run into the next step.
        b.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuardStepWithHistorySample)->Unit(benchmark::kMicrosecond);

void BM_LeakCheckOverADay(benchmark::State &state)
{
    Bench b;
    const double start = b.now - 86400;
    for (int i = 0; i < 2880; ++i) {
        Core::HistorySample sample;
        // 2880 samples 30 s apart fill the day, the last one 30 s before `now`.
        sample.t = Core::Date{start + 30.0 * i};
        sample.used = 12ull << 30;
        sample.pressure = 1;
        for (int a = 0; a < 15; ++a)
            sample.apps.insert(
                QStringLiteral("dev.example.App%1").arg(a),
                quint64((1.0 + a * 0.1 + 0.2 * std::sin((i + a) / 50.0) + (a == 0 ? i * 0.001 : 0)) * 1073741824.0));
        // Waiting for each append keeps the samples in time order and the writing out of the timed
        // loop.
        b.history->store().append(sample).waitForFinished();
    }
    Snapshot s;
    for (int a = 0; a < 15; ++a) {
        Core::AppGroup g;
        g.key = QStringLiteral("/opt/app%1").arg(a);
        g.name = QStringLiteral("App %1").arg(a);
        // The same IDs key the samples above, which ties these groups to their history.
        g.bundleID = QStringLiteral("dev.example.App%1").arg(a);
        g.footprint = 2ull << 30;
        s.groups << g;
    }
    for (auto _ : state) {
        b.store->checkLeaks(s);
        // Timed on purpose, since the check goes on after checkLeaks() returns.
        b.drain();
    }
}
BENCHMARK(BM_LeakCheckOverADay)->Unit(benchmark::kMillisecond);

} // namespace

// drain() runs Qt's event loop, which needs an application object.
int main(int argc, char **argv) { return runBenchmarksAtHome<QGuiApplication>(argc, argv); }
