#include "Core/ProcessGrouper.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"

#include <QVarLengthArray>
#include <algorithm>
#include <memory>
#include <vector>

namespace Core::ProcessGrouper {

namespace {

// Bounds a parent walk, so a long or corrupt chain cannot stall a pass.
constexpr int maxSteps = 32;

struct Node {
    const ProcessSample *sample = nullptr;
    const Traits *traits = nullptr;
    qsizetype index = 0;
};

// The indexes of one call and the memo of resolved leaders.
class Leaders {
public:
    // `traits` holds one entry per sample, in the same order.
    Leaders(const QList<ProcessSample> &samples, const QList<Traits> &traits, const QList<AppDescriptor> &apps)
    {
        byPid.reserve(samples.size());
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const ProcessSample &s = samples[i];
            if (!byPid.contains(s.pid))
                byPid.insert(s.pid, Node{&s, &traits[i], i});
        }
        for (const AppDescriptor &a : apps) {
            if (!appsByPid.contains(a.pid))
                appsByPid.insert(a.pid, &a);
        }
    }

    const ProcessSample *sample(qint32 pid) const { return byPid.value(pid).sample; }
    const std::optional<QString> &bundle(qint32 pid) const { return byPid.find(pid)->traits->bundle; }
    qsizetype indexOf(qint32 pid) const { return byPid.value(pid).index; }
    const AppDescriptor *app(qint32 pid) const { return appsByPid.value(pid, nullptr); }
    bool isApp(qint32 pid) const { return appsByPid.contains(pid); }

    qint32 leaderOf(const ProcessSample &s)
    {
        if (const auto it = memo.constFind(s.pid); it != memo.cend())
            return *it;
        QVarLengthArray<qint32, maxSteps> visited;
        const qint32 leader = walk(*byPid.find(s.pid), visited);
        for (qint32 pid : visited)
            memo.insert(pid, leader);
        return leader;
    }

private:
    qint32 walk(const Node &start, QVarLengthArray<qint32, maxSteps> &visited) const
    {
        Node current = start;
        for (int steps = 0;; ++steps) {
            if (steps == maxSteps)
                return start.sample->pid;
            const ProcessSample &c = *current.sample;
            const std::optional<QString> &bundle = current.traits->bundle;
            visited.append(c.pid);
            if (const auto it = memo.constFind(c.pid); it != memo.cend())
                return *it;
            // A tool outside any bundle leads its own group.
            if (!bundle && current.traits->tool)
                return c.pid;
            if (isApp(c.pid))
                return c.pid;
            const auto parentIt = byPid.constFind(c.ppid);
            if (parentIt == byPid.cend() || parentIt->sample->pid == c.pid || visited.contains(parentIt->sample->pid))
                return c.pid;
            const Node &parent = *parentIt;
            if (!bundle) {
                // Climb only into an application or a bundle (a shell started
                // by a terminal application), never up to the system's roots.
                if (c.ppid <= 1 || !(isApp(parent.sample->pid) || parent.traits->bundle))
                    return c.pid;
            } else if (parent.traits->bundle != bundle) {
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

// One leader's processes within a group.
struct Part {
    qint32 leader = 0;
    bool leaderIsApp = false;
    qsizetype leaderIndex = 0;
    QList<qsizetype> members; // indexes into the samples
};

// The bundle a leader's group stands for: its application's, else its own.
std::optional<QString> groupBundle(const Leaders &leaders, qint32 leaderPid)
{
    const AppDescriptor *a = leaders.app(leaderPid);
    return (a && a->bundlePath) ? a->bundlePath : leaders.bundle(leaderPid);
}

// The name a leader gives its group.
QString groupName(const Leaders &leaders, qint32 leaderPid)
{
    const ProcessSample &l = *leaders.sample(leaderPid);
    const std::optional<QString> &ownBundle = leaders.bundle(leaderPid);
    QString name;
    if (const AppDescriptor *a = leaders.app(leaderPid)) {
        name = a->name;
    } else if (ownBundle) {
        name = Text::lastPathComponent(*ownBundle);
        if (name.endsWith(QLatin1String(".app")))
            name.chop(4);
    } else {
        name = l.name;
    }
    // Names come from desktop entries and process names anyone can set;
    // every view shows this one, so it is made displayable here.
    return Text::displayable(name);
}

// What a group is apart from its figures, given one leader's processes.
AppGroup identity(const Leaders &leaders, qint32 leaderPid, const std::optional<QString> &bundle,
                  const QList<qsizetype> &members, const QList<ProcessSample> &samples)
{
    const AppDescriptor *a = leaders.app(leaderPid);
    AppGroup g;
    g.key = bundle.value_or(leaders.sample(leaderPid)->path);
    g.name = groupName(leaders, leaderPid);
    g.bundleID = a ? a->bundleID : std::nullopt;
    g.bundlePath = bundle;
    g.leaderPID = leaderPid;
    g.pids.reserve(members.size());
    for (qsizetype i : members)
        g.pids.append(samples[i].pid);
    std::sort(g.pids.begin(), g.pids.end());
    g.isApp = a || bundle;
    return g;
}

} // namespace

// Groups with their members and names, in the order of their leaders' pids;
// the figures and the choice of leader among merged parts wait for the pass.
struct Plan {
    struct Entry {
        AppGroup base;
        QList<Part> parts;
        // The members' sample indexes in the order of `base.pids`.
        QList<qsizetype> order;
    };
    QList<Entry> entries;
};

namespace {

Traits traitsOf(const ProcessSample &s) { return Traits{s.bundlePath(), Toolchain::matches(s.path, s.arguments)}; }

std::shared_ptr<const Plan> makePlan(const QList<ProcessSample> &samples, const QList<Traits> &traits,
                                     const QList<AppDescriptor> &apps)
{
    Leaders leaders(samples, traits, apps);

    // Ordered by leader pid, which fixes the order of the merge below; each
    // leader's members in the order of the samples.
    std::vector<std::pair<qint32, qsizetype>> byLeader;
    byLeader.reserve(size_t(samples.size()));
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (samples[i].pid > 0)
            byLeader.emplace_back(leaders.leaderOf(samples[i]), i);
    }
    std::sort(byLeader.begin(), byLeader.end());
    std::vector<std::pair<qint32, QList<qsizetype>>> buckets;
    for (const auto &[leader, i] : byLeader) {
        if (buckets.empty() || buckets.back().first != leader)
            buckets.emplace_back(leader, QList<qsizetype>{});
        buckets.back().second.append(i);
    }

    auto plan = std::make_shared<Plan>();
    plan->entries.reserve(qsizetype(buckets.size()));
    QHash<QString, qsizetype> byKey;
    QList<bool> merged;
    for (const auto &[leaderPid, members] : buckets) {
        const std::optional<QString> bundle = groupBundle(leaders, leaderPid);
        const QString &key = bundle ? *bundle : leaders.sample(leaderPid)->path;
        Part part{leaderPid, leaders.isApp(leaderPid), leaders.indexOf(leaderPid), members};
        if (const auto it = byKey.constFind(key); it != byKey.cend()) {
            // Many leaders share one group (every copy of one tool): what the
            // group already has is not worked out again for each.
            AppGroup &e = plan->entries[*it].base;
            for (qsizetype i : members)
                e.pids.append(samples[i].pid);
            if (!e.bundleID)
                if (const AppDescriptor *a = leaders.app(leaderPid))
                    e.bundleID = a->bundleID;
            if (part.leaderIsApp) {
                e.name = groupName(leaders, leaderPid);
                e.isApp = true;
            }
            plan->entries[*it].parts.append(std::move(part));
            merged[*it] = true;
        } else {
            AppGroup g = identity(leaders, leaderPid, bundle, members, samples);
            byKey.insert(g.key, plan->entries.size());
            plan->entries.append(Plan::Entry{std::move(g), {std::move(part)}, {}});
            merged.append(false);
        }
    }
    // The merged pids are sorted once, after every merge is done: sorting at
    // each merge is quadratic when many processes share one executable.
    for (qsizetype i = 0; i < plan->entries.size(); ++i) {
        Plan::Entry &entry = plan->entries[i];
        for (const Part &part : std::as_const(entry.parts))
            entry.order += part.members;
        std::sort(entry.order.begin(), entry.order.end(),
                  [&](qsizetype a, qsizetype b) { return samples[a].pid < samples[b].pid; });
        if (merged[i])
            std::sort(entry.base.pids.begin(), entry.base.pids.end());
    }
    return plan;
}

QList<AppGroup> evaluate(const Plan &plan, const QList<ProcessSample> &samples, const QHash<qint32, double> &cpuPercent,
                         const QHash<qint32, double> &energy)
{
    QList<AppGroup> result;
    result.reserve(plan.entries.size());
    for (const Plan::Entry &entry : plan.entries) {
        AppGroup g = entry.base;
        // Read from this pass's samples: a plan outlives the processes it saw.
        g.startTimes.reserve(entry.order.size());
        for (qsizetype i : entry.order)
            g.startTimes.append(samples[i].startTime);
        bool leaderIsApp = false;
        for (qsizetype k = 0; k < entry.parts.size(); ++k) {
            const Part &part = entry.parts[k];
            quint64 footprint = 0;
            double cpu = 0, joules = 0;
            for (qsizetype i : part.members) {
                const ProcessSample &m = samples[i];
                footprint += m.footprint.value_or(0);
                cpu += cpuPercent.value(m.pid, 0.0);
                joules += energy.value(m.pid, 0.0);
            }
            g.footprint += footprint;
            g.cpuPercent += cpu;
            g.energyPerSecond += joules;
            // The application's own process stands for the group, unless
            // another application process of the bundle already does and
            // outweighs it.
            if (k == 0 || (part.leaderIsApp && (!leaderIsApp || footprint > (g.footprint >> 1)))) {
                g.leaderPID = part.leader;
                g.startTime = samples[part.leaderIndex].startTime;
                leaderIsApp = part.leaderIsApp;
            }
        }
        result.append(std::move(g));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const AppGroup &a, const AppGroup &b) { return a.footprint > b.footprint; });
    return result;
}

// What the plan reads of a process: anything else may change between passes.
bool sameShape(const ProcessSample &a, const ProcessSample &b)
{
    return a.pid == b.pid && a.ppid == b.ppid && a.path == b.path && a.name == b.name && a.bundleRoot == b.bundleRoot &&
           a.arguments == b.arguments;
}

} // namespace

QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                      const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy)
{
    QList<Traits> traits;
    traits.reserve(samples.size());
    for (const ProcessSample &s : samples)
        traits.append(traitsOf(s));
    return evaluate(*makePlan(samples, traits, apps), samples, cpuPercent, energy);
}

QList<Traits> Memo::traitsFor(const QList<ProcessSample> &samples)
{
    // Only the listed processes are kept: an ended one's texts are let go.
    QHash<qint32, Known> next;
    next.reserve(samples.size());
    QList<Traits> traits;
    traits.reserve(samples.size());
    for (const ProcessSample &s : samples) {
        const auto it = known_.constFind(s.pid);
        const bool same =
            it != known_.cend() && it->path == s.path && it->arguments == s.arguments && it->bundleRoot == s.bundleRoot;
        const Known &k = *next.insert(s.pid, same ? *it : Known{s.path, s.arguments, s.bundleRoot, traitsOf(s)});
        traits.append(k.traits);
    }
    known_ = std::move(next);
    return traits;
}

QList<AppGroup> Memo::group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                            const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy)
{
    const bool same = plan_ && apps == apps_ && samples.size() == samples_.size() &&
                      std::equal(samples.cbegin(), samples.cend(), samples_.cbegin(), sameShape);
    if (!same) {
        plan_ = makePlan(samples, traitsFor(samples), apps);
        ++plansMade_;
    }
    // Kept for the next comparison; the lists share their data with the caller's.
    samples_ = samples;
    apps_ = apps;
    return evaluate(*plan_, samples, cpuPercent, energy);
}

} // namespace Core::ProcessGrouper
