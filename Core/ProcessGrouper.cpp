#include "Core/ProcessGrouper.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"

#include <QVarLengthArray>
#include <algorithm>
#include <map>

namespace Core::ProcessGrouper {

namespace {

// Bounds a parent walk, so a long or corrupt chain cannot stall a pass.
constexpr int maxSteps = 32;

struct Node {
    const ProcessSample *sample = nullptr;
    std::optional<QString> bundle;
};

// The indexes of one call and the memo of resolved leaders.
class Leaders {
public:
    Leaders(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps)
    {
        byPid.reserve(samples.size());
        for (const ProcessSample &s : samples) {
            if (!byPid.contains(s.pid))
                byPid.insert(s.pid, Node{&s, s.bundlePath()});
        }
        for (const AppDescriptor &a : apps) {
            if (!appsByPid.contains(a.pid))
                appsByPid.insert(a.pid, &a);
        }
    }

    const ProcessSample *sample(qint32 pid) const { return byPid.value(pid).sample; }
    const AppDescriptor *app(qint32 pid) const { return appsByPid.value(pid, nullptr); }
    bool isApp(qint32 pid) const { return appsByPid.contains(pid); }

    qint32 leaderOf(const ProcessSample &s)
    {
        if (const auto it = memo.constFind(s.pid); it != memo.cend())
            return *it;
        QVarLengthArray<qint32, maxSteps> visited;
        const qint32 leader = walk(s, visited);
        for (qint32 pid : visited)
            memo.insert(pid, leader);
        return leader;
    }

private:
    qint32 walk(const ProcessSample &s, QVarLengthArray<qint32, maxSteps> &visited) const
    {
        Node current{&s, s.bundlePath()};
        for (int steps = 0;; ++steps) {
            if (steps == maxSteps)
                return s.pid;
            const ProcessSample &c = *current.sample;
            visited.append(c.pid);
            if (const auto it = memo.constFind(c.pid); it != memo.cend())
                return *it;
            // A tool outside any bundle leads its own group.
            if (!current.bundle && Toolchain::matches(c.path, c.arguments))
                return c.pid;
            if (isApp(c.pid))
                return c.pid;
            const auto parentIt = byPid.constFind(c.ppid);
            if (parentIt == byPid.cend() || parentIt->sample->pid == c.pid || visited.contains(parentIt->sample->pid))
                return c.pid;
            const Node &parent = *parentIt;
            if (!current.bundle) {
                // Climb only into an application or a bundle (a shell started
                // by a terminal application), never up to the system's roots.
                if (c.ppid <= 1 || !(isApp(parent.sample->pid) || parent.bundle))
                    return c.pid;
            } else if (parent.bundle != current.bundle) {
                // A process inside a bundle climbs only within that bundle.
                return c.pid;
            }
            current = parent;
        }
    }

    QHash<qint32, Node> byPid;
    QHash<qint32, const AppDescriptor *> appsByPid;
    QHash<qint32, qint32> memo;
};

AppGroup firstPassGroup(const Leaders &leaders, qint32 leaderPid, const QList<const ProcessSample *> &members,
                        const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy)
{
    const ProcessSample &l = *leaders.sample(leaderPid);
    const AppDescriptor *a = leaders.app(leaderPid);
    const std::optional<QString> ownBundle = l.bundlePath();
    const std::optional<QString> bundle = (a && a->bundlePath) ? a->bundlePath : ownBundle;

    AppGroup g;
    g.key = bundle.value_or(l.path);
    if (a) {
        g.name = a->name;
    } else if (ownBundle) {
        g.name = Text::lastPathComponent(*ownBundle);
        if (g.name.endsWith(QLatin1String(".app")))
            g.name.chop(4);
    } else {
        g.name = l.name;
    }
    g.bundleID = a ? a->bundleID : std::nullopt;
    g.bundlePath = bundle;
    g.leaderPID = leaderPid;
    g.pids.reserve(members.size());
    for (const ProcessSample *m : members) {
        g.pids.append(m->pid);
        g.footprint += m->footprint.value_or(0);
        g.cpuPercent += cpuPercent.value(m->pid, 0.0);
        g.energyPerSecond += energy.value(m->pid, 0.0);
    }
    std::sort(g.pids.begin(), g.pids.end());
    g.isApp = a || bundle;
    g.startTime = l.startTime;
    return g;
}

// The merged pids are sorted once, after every merge is done: sorting at
// each merge is quadratic when many processes share one executable.
void merge(AppGroup &e, const AppGroup &g, const Leaders &leaders)
{
    e.pids.append(g.pids);
    e.footprint += g.footprint;
    e.cpuPercent += g.cpuPercent;
    e.energyPerSecond += g.energyPerSecond;
    if (!e.bundleID)
        e.bundleID = g.bundleID;
    if (leaders.isApp(g.leaderPID)) {
        e.name = g.name;
        e.isApp = true;
        // The application's own process stands for the group, unless another
        // application process of the bundle already does and outweighs it.
        if (!leaders.isApp(e.leaderPID) || g.footprint > (e.footprint >> 1)) {
            e.leaderPID = g.leaderPID;
            e.startTime = g.startTime;
        }
    }
}

} // namespace

QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                      const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy)
{
    Leaders leaders(samples, apps);

    // Ordered by leader pid, which fixes the order of the merge below.
    std::map<qint32, QList<const ProcessSample *>> buckets;
    for (const ProcessSample &s : samples) {
        if (s.pid > 0)
            buckets[leaders.leaderOf(s)].append(&s);
    }

    QList<AppGroup> result;
    result.reserve(qsizetype(buckets.size()));
    QHash<QString, qsizetype> byKey;
    QList<bool> merged;
    for (const auto &[leaderPid, members] : buckets) {
        AppGroup g = firstPassGroup(leaders, leaderPid, members, cpuPercent, energy);
        if (const auto it = byKey.constFind(g.key); it != byKey.cend()) {
            merge(result[*it], g, leaders);
            merged[*it] = true;
        } else {
            byKey.insert(g.key, result.size());
            result.append(std::move(g));
            merged.append(false);
        }
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (merged[i])
            std::sort(result[i].pids.begin(), result[i].pids.end());
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const AppGroup &a, const AppGroup &b) { return a.footprint > b.footprint; });
    return result;
}

} // namespace Core::ProcessGrouper
