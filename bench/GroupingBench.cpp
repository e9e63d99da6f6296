// Grouping one pass's process table into applications and tools, on a
// synthetic desktop of 1 000 processes: applications with helper trees (some
// helpers started by the service manager), terminals with shells and
// development servers, and system daemons.
#include "Core/ProcessGrouper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace Core;

namespace {

struct Table {
    QList<ProcessSample> samples;
    QList<AppDescriptor> apps;
    QHash<qint32, double> cpu;
    QHash<qint32, double> energy;
};

class Builder {
public:
    explicit Builder(int size) : rng(42)
    {
        // Pids handed out in a shuffled order, so a child often has a lower
        // pid than its parent, as after pid wrap-around.
        pids.resize(size);
        std::iota(pids.begin(), pids.end(), 300);
        std::shuffle(pids.begin(), pids.end(), rng);
    }

    bool full() const { return next >= pids.size(); }

    qint32 add(qint32 ppid, const QString &path, QStringList arguments = {}, std::optional<QString> root = {})
    {
        ProcessSample s;
        s.pid = next < pids.size() ? pids[next++] : 0;
        s.ppid = ppid;
        s.uid = 1000;
        s.name = path.section(u'/', -1);
        s.path = path;
        s.footprint = std::uniform_int_distribution<quint64>(1 << 20, 800u << 20)(rng);
        s.startTime = Date{1.7e9 + double(next)};
        s.arguments = std::move(arguments);
        s.bundleRoot = std::move(root);
        table.samples.append(s);
        table.cpu.insert(s.pid, std::uniform_real_distribution<double>(0, 40)(rng));
        table.energy.insert(s.pid, std::uniform_real_distribution<double>(0, 1e6)(rng));
        return s.pid;
    }

    Table table;
    std::mt19937 rng;

private:
    std::vector<qint32> pids;
    size_t next = 0;
};

Table desktop(int size)
{
    Builder b(size - 1); // pid 1 below makes up the count
    ProcessSample init;
    init.pid = 1;
    init.path = "/usr/lib/systemd/systemd";
    init.name = "systemd";
    b.table.samples.append(init);
    const qint32 manager = b.add(1, "/usr/lib/systemd/systemd", {"/usr/lib/systemd/systemd", "--user"});

    // Applications: half with bundle folders in their paths, half resolved to
    // an installed application's folder by the probe.
    for (int a = 0; a < 24 && !b.full(); ++a) {
        const bool bundled = a % 2 == 0;
        const QString root =
            bundled ? QStringLiteral("/Applications/App%1.app").arg(a) : QStringLiteral("/opt/app%1").arg(a);
        const QString exe = bundled ? root + "/Contents/MacOS/App" : root + "/app";
        const QString helper =
            bundled ? root + "/Contents/Frameworks/App Helper.app/Contents/MacOS/App Helper" : root + "/app-helper";
        const std::optional<QString> appRoot = bundled ? std::nullopt : std::optional<QString>(root);
        const qint32 app = b.add(manager, exe, {exe}, appRoot);
        b.table.apps.append(AppDescriptor{app, QStringLiteral("org.example.app%1").arg(a),
                                          QStringLiteral("App %1").arg(a), root, a == 0});
        const qint32 zygote = b.add(app, helper, {helper, "--type=zygote"}, appRoot);
        for (int r = 0; r < 14 && !b.full(); ++r)
            b.add(r % 3 == 0 ? app : zygote, helper, {helper, "--type=renderer"}, appRoot);
        // Helpers the service manager started for the application.
        for (int h = 0; h < 2 && !b.full(); ++h)
            b.add(manager, helper, {helper, "--type=utility"}, appRoot);
    }

    // Terminals with shells and the development tools run from them.
    const QStringList tools{"/usr/bin/node", "/usr/bin/python3.11", "/home/u/.cargo/bin/cargo", "/usr/local/go/bin/go",
                            "/usr/lib/postgresql/15/bin/postgres"};
    for (int t = 0; t < 8 && !b.full(); ++t) {
        const QString exe = QStringLiteral("/usr/bin/terminal%1").arg(t);
        const qint32 term = b.add(manager, exe, {exe}, exe);
        b.table.apps.append(AppDescriptor{term, QStringLiteral("org.example.term%1").arg(t),
                                          QStringLiteral("Terminal %1").arg(t), exe, false});
        for (int s = 0; s < 4 && !b.full(); ++s) {
            const qint32 shell = b.add(term, "/usr/bin/bash", {"bash"});
            for (int k = 0; k < 4 && !b.full(); ++k) {
                const QString tool = tools[(t + s + k) % tools.size()];
                const qint32 server = b.add(shell, tool, {tool, "server.js"});
                if (k == 0)
                    b.add(server, tool, {tool, "worker.js"});
            }
        }
    }

    // System and session daemons fill the rest, a few with children of their own.
    for (int d = 0; !b.full(); ++d) {
        const QString exe = QStringLiteral("/usr/libexec/daemon%1").arg(d % 150);
        const qint32 daemon = b.add(d % 4 == 0 ? 1 : manager, exe, {exe});
        if (d % 10 == 0 && !b.full())
            b.add(daemon, exe, {exe, "--child"});
    }

    // The process table lists pids in ascending order.
    std::sort(b.table.samples.begin(), b.table.samples.end(),
              [](const ProcessSample &x, const ProcessSample &y) { return x.pid < y.pid; });
    return b.table;
}

void groupDesktop(benchmark::State &state)
{
    const Table t = desktop(int(state.range(0)));
    size_t groups = 0;
    for (auto _ : state) {
        auto result = ProcessGrouper::group(t.samples, t.apps, t.cpu, t.energy);
        groups = size_t(result.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["processes"] = double(t.samples.size());
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * t.samples.size());
}

// The next pass over the same processes, whose figures moved: the memo keeps
// the grouping and only adds the figures up again.
void groupDesktopNextPass(benchmark::State &state)
{
    const Table t = desktop(int(state.range(0)));
    // Two readings of the same processes, their footprints apart.
    Table moved = t;
    for (ProcessSample &s : moved.samples)
        s.footprint = s.footprint.value_or(0) / 2 + 4096;
    ProcessGrouper::Memo memo;
    quint64 n = 0;
    for (auto _ : state) {
        const Table &reading = n++ % 2 ? moved : t;
        auto result = memo.group(reading.samples, reading.apps, reading.cpu, reading.energy);
        benchmark::DoNotOptimize(result);
    }
    state.counters["plans"] = memo.plansMade();
    state.SetItemsProcessed(state.iterations() * t.samples.size());
}

// The next pass under a build's churn: a short-lived compiler came or went
// since the last pass, so the grouping is worked out again for what that
// touches; the other processes keep their leaders.
void groupDesktopChurn(benchmark::State &state)
{
    const Table t = desktop(int(state.range(0)));
    Table churned = t;
    ProcessSample compiler;
    compiler.pid = 999999;
    compiler.ppid = 1;
    compiler.uid = 1000;
    compiler.path = "/usr/bin/cc1plus";
    compiler.name = "cc1plus";
    compiler.arguments = {"/usr/bin/cc1plus", "-quiet", "main.cpp"};
    churned.samples.append(compiler);
    ProcessGrouper::Memo memo;
    quint64 n = 0;
    for (auto _ : state) {
        const Table &reading = n++ % 2 ? churned : t;
        auto result = memo.group(reading.samples, reading.apps, reading.cpu, reading.energy);
        benchmark::DoNotOptimize(result);
    }
    state.counters["plans"] = memo.plansMade();
    state.counters["patches"] = memo.patchesMade();
    state.SetItemsProcessed(state.iterations() * t.samples.size());
}

// Many processes of one program started from one shell (a crowd of
// `sleep`s): each leads a bucket of its own, and all of them are merged into
// one group by their shared executable.
void groupOneProgramMany(benchmark::State &state)
{
    QList<ProcessSample> samples;
    const auto add = [&](qint32 pid, qint32 ppid, const QString &path) {
        ProcessSample s;
        s.pid = pid;
        s.ppid = ppid;
        s.uid = 1000;
        s.path = path;
        s.name = path.section(u'/', -1);
        s.footprint = 1 << 20;
        samples.append(s);
    };
    add(1, 0, "/usr/lib/systemd/systemd");
    add(2, 1, "/usr/bin/bash");
    for (qint32 i = 0; i < state.range(0); ++i)
        add(100 + i, 2, "/usr/bin/sleep");
    size_t groups = 0;
    for (auto _ : state) {
        auto result = ProcessGrouper::group(samples, {}, {}, {});
        groups = size_t(result.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["groups"] = double(groups);
}

} // namespace

BENCHMARK(groupDesktop)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(groupDesktopNextPass)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(groupDesktopChurn)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(groupOneProgramMany)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
