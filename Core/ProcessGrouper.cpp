#include "Core/ProcessGrouper.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"

#include <QSet>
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
    // The application whose process this is, if any.
    const AppDescriptor *app = nullptr;
    qsizetype index = 0;
};

// The indexes of one call and the memo of resolved leaders.
class Leaders {
public:
    // `traits` holds one entry per sample, in the same order.
    Leaders(const QList<ProcessSample> &samples, const QList<Traits> &traits, const QList<AppDescriptor> &apps)
        : leaderAt(size_t(samples.size()))
    {
        byPid.reserve(samples.size());
        // Backwards, so the first sample of a pid is inserted last and
        // stands for it, at one look-up a sample.
        for (qsizetype i = samples.size() - 1; i >= 0; --i) {
            const ProcessSample &s = samples[i];
            byPid.insert(s.pid, Node{&s, &traits[i], nullptr, i});
        }
        // The first application listed for a pid wins; one without a sample
        // leads nothing.
        for (const AppDescriptor &a : apps) {
            if (const auto it = byPid.find(a.pid); it != byPid.end() && !it->app)
                it->app = &a;
        }
    }

    const Node &node(qint32 pid) const { return *byPid.find(pid); }

    qint32 leaderOf(const ProcessSample &s)
    {
        const Node &start = node(s.pid);
        if (const std::optional<qint32> known = leaderAt[size_t(start.index)])
            return *known;
        QVarLengthArray<qsizetype, maxSteps> visited;
        const qint32 leader = walk(start, visited);
        for (qsizetype i : visited)
            leaderAt[size_t(i)] = leader;
        return leader;
    }

private:
    // Visits nodes of byPid only, so a node's index names its pid.
    qint32 walk(const Node &start, QVarLengthArray<qsizetype, maxSteps> &visited) const
    {
        const Node *current = &start;
        for (int steps = 0;; ++steps) {
            if (steps == maxSteps)
                return start.sample->pid;
            const ProcessSample &c = *current->sample;
            const std::optional<QString> &bundle = current->traits->bundle;
            visited.append(current->index);
            if (const std::optional<qint32> known = leaderAt[size_t(current->index)])
                return *known;
            // A tool outside any bundle leads its own group.
            if (!bundle && current->traits->tool)
                return c.pid;
            if (current->app)
                return c.pid;
            const auto parentIt = byPid.constFind(c.ppid);
            if (parentIt == byPid.cend() || parentIt->sample->pid == c.pid || visited.contains(parentIt->index))
                return c.pid;
            const Node &parent = *parentIt;
            if (!bundle) {
                // Climb only into an application or a bundle (a shell started
                // by a terminal application), never up to the system's roots.
                if (c.ppid <= 1 || !(parent.app || parent.traits->bundle))
                    return c.pid;
            } else if (parent.traits->bundle != bundle) {
                // A process inside a bundle climbs only within that bundle.
                return c.pid;
            }
            current = &parent;
        }
    }

    QHash<qint32, Node> byPid;
    // The resolved leader of each node, by its index: a vector, not a hash,
    // since every process is asked once a pass.
    std::vector<std::optional<qint32>> leaderAt;
};

// One leader's processes within a group.
struct Part {
    qint32 leader = 0;
    bool leaderIsApp = false;
    qsizetype leaderIndex = 0;
    // The members: a run of Plan::members.
    qsizetype first = 0;
    qsizetype count = 0;
};

// The bundle a leader's group stands for: its application's, else its own.
std::optional<QString> groupBundle(const Node &leader)
{
    const AppDescriptor *a = leader.app;
    return (a && a->bundlePath) ? a->bundlePath : leader.traits->bundle;
}

// The name a leader gives its group.
QString groupName(const Node &leader)
{
    const std::optional<QString> &ownBundle = leader.traits->bundle;
    QString name;
    if (const AppDescriptor *a = leader.app) {
        name = a->name;
    } else if (ownBundle) {
        name = Text::lastPathComponent(*ownBundle);
        if (name.endsWith(QLatin1String(".app")))
            name.chop(4);
    } else {
        name = leader.sample->name;
    }
    // Names come from desktop entries and process names anyone can set;
    // every view shows this one, so it is made displayable here.
    return Text::displayable(name);
}

// What a group is apart from its figures, given one leader's processes.
AppGroup identity(const Node &leader, const std::optional<QString> &bundle, const qsizetype *members, qsizetype count,
                  const QList<ProcessSample> &samples)
{
    const AppDescriptor *a = leader.app;
    AppGroup g;
    g.key = bundle.value_or(leader.sample->path);
    g.name = groupName(leader);
    g.bundleID = a ? a->bundleID : std::nullopt;
    g.bundlePath = bundle;
    g.leaderPID = leader.sample->pid;
    g.pids.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        g.pids.append(samples[members[k]].pid);
    std::sort(g.pids.begin(), g.pids.end());
    g.isApp = a || bundle;
    return g;
}

} // namespace

// Groups with their members and names, in the order of their leaders' pids;
// the figures and the choice of leader among merged parts wait for the pass.
// Member indexes lie in two flat lists, not one list per part: a pass under
// churn makes a plan, and each list is an allocation to make and to free.
struct Plan {
    struct Entry {
        AppGroup base;
        QList<Part> parts;
        // Where the members' sample indexes start in `ordered`, one for each
        // of `base.pids` and in its order.
        qsizetype orderFirst = 0;
    };
    QList<Entry> entries;
    // Sample indexes: each part's members, a run per part in sample order.
    std::vector<qsizetype> members;
    // Sample indexes: each entry's members, a run per entry in pid order.
    std::vector<qsizetype> ordered;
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

    auto plan = std::make_shared<Plan>();
    plan->members.reserve(byLeader.size());
    for (const auto &[leader, i] : byLeader)
        plan->members.push_back(i);
    QHash<QString, qsizetype> byKey;
    std::vector<bool> merged;
    // One run of equal leaders is one part.
    for (size_t first = 0, last = 0; first < byLeader.size(); first = last) {
        const qint32 leaderPid = byLeader[first].first;
        while (last < byLeader.size() && byLeader[last].first == leaderPid)
            ++last;
        const Node &leader = leaders.node(leaderPid);
        const qsizetype *members = plan->members.data() + first;
        const auto count = qsizetype(last - first);
        const std::optional<QString> bundle = groupBundle(leader);
        const QString &key = bundle ? *bundle : leader.sample->path;
        Part part{leaderPid, leader.app != nullptr, leader.index, qsizetype(first), count};
        if (const auto it = byKey.constFind(key); it != byKey.cend()) {
            // Many leaders share one group (every copy of one tool): what the
            // group already has is not worked out again for each.
            AppGroup &e = plan->entries[*it].base;
            for (qsizetype k = 0; k < count; ++k)
                e.pids.append(samples[members[k]].pid);
            if (!e.bundleID && leader.app)
                e.bundleID = leader.app->bundleID;
            if (part.leaderIsApp) {
                e.name = groupName(leader);
                e.isApp = true;
            }
            plan->entries[*it].parts.append(part);
            merged[size_t(*it)] = true;
        } else {
            AppGroup g = identity(leader, bundle, members, count, samples);
            byKey.insert(g.key, plan->entries.size());
            plan->entries.append(Plan::Entry{std::move(g), {part}, 0});
            merged.push_back(false);
        }
    }
    // The merged pids are sorted once, after every merge is done: sorting at
    // each merge is quadratic when many processes share one executable.
    plan->ordered.reserve(plan->members.size());
    for (qsizetype i = 0; i < plan->entries.size(); ++i) {
        Plan::Entry &entry = plan->entries[i];
        entry.orderFirst = qsizetype(plan->ordered.size());
        for (const Part &part : std::as_const(entry.parts))
            plan->ordered.insert(plan->ordered.end(), plan->members.cbegin() + part.first,
                                 plan->members.cbegin() + part.first + part.count);
        std::sort(plan->ordered.begin() + entry.orderFirst, plan->ordered.end(),
                  [&](qsizetype a, qsizetype b) { return samples[a].pid < samples[b].pid; });
        if (merged[size_t(i)])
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
        g.startTimes.resize(g.pids.size());
        const qsizetype *order = plan.ordered.data() + entry.orderFirst;
        Date *startTimes = g.startTimes.data();
        for (qsizetype k = 0; k < g.pids.size(); ++k)
            startTimes[k] = samples[order[k]].startTime;
        bool leaderIsApp = false;
        for (qsizetype k = 0; k < entry.parts.size(); ++k) {
            const Part &part = entry.parts[k];
            quint64 footprint = 0;
            double cpu = 0, joules = 0;
            for (qsizetype j = part.first; j < part.first + part.count; ++j) {
                const ProcessSample &m = samples[plan.members[size_t(j)]];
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
    tellApart(result);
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
    // Updated in place: a copy of every entry each pass cost more than the
    // few traits that change.
    ++round_;
    known_.reserve(samples.size());
    QList<Traits> traits;
    traits.reserve(samples.size());
    for (const ProcessSample &s : samples) {
        auto it = known_.find(s.pid);
        if (it == known_.end()) {
            it = known_.insert(s.pid, Known{s.path, s.arguments, s.bundleRoot, traitsOf(s), round_});
        } else if (it->path != s.path || it->arguments != s.arguments || it->bundleRoot != s.bundleRoot) {
            // An exec, or the pid taken by another program.
            *it = Known{s.path, s.arguments, s.bundleRoot, traitsOf(s), round_};
        } else {
            it->round = round_;
        }
        traits.append(it->traits);
    }
    // Only the listed processes are kept: an ended one's texts are let go.
    known_.removeIf([this](const QHash<qint32, Known>::iterator &it) { return it->round != round_; });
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

namespace {

// The folder a group stands for: its bundle, else its executable's folder.
QStringList folderParts(const AppGroup &g)
{
    const QString folder = g.bundlePath ? *g.bundlePath : g.key.section(u'/', 0, -2);
    return folder.split(u'/', Qt::SkipEmptyParts);
}

// The last `n` of `parts` as a path, marked as cut where it is.
QString tail(const QStringList &parts, qsizetype n)
{
    const QString joined = parts.sliced(parts.size() - n).join(u'/');
    return (n < parts.size() ? QStringLiteral("\u2026/") : QStringLiteral("/")) + joined;
}

// Groups of one name: the fewest trailing folders that differ for all of
// them, or every leader's pid when two share a folder.
void distinguish(QList<AppGroup> &groups, const QList<qsizetype> &sharing)
{
    QList<QStringList> folders;
    qsizetype deepest = 0;
    for (qsizetype i : sharing) {
        folders << folderParts(groups[i]);
        deepest = std::max(deepest, folders.last().size());
    }
    for (qsizetype n = 1; n <= deepest; ++n) {
        QSet<QString> seen;
        QStringList tails;
        for (const QStringList &parts : std::as_const(folders)) {
            tails << tail(parts, std::min(n, parts.size()));
            seen.insert(tails.last());
        }
        if (seen.size() == tails.size()) {
            for (qsizetype k = 0; k < sharing.size(); ++k)
                groups[sharing[k]].distinction = tails[k];
            return;
        }
    }
    for (qsizetype i : sharing)
        groups[i].distinction = QStringLiteral("pid ") + QString::number(groups[i].leaderPID);
}

} // namespace

void tellApart(QList<AppGroup> &groups)
{
    // Most passes have no name twice: only the ones that do are looked at.
    QHash<QString, qsizetype> first;
    first.reserve(groups.size());
    QHash<QString, QList<qsizetype>> sharing;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        groups[i].distinction.clear();
        const auto it = first.constFind(groups[i].name);
        if (it == first.cend()) {
            first.insert(groups[i].name, i);
            continue;
        }
        QList<qsizetype> &same = sharing[groups[i].name];
        if (same.isEmpty())
            same << *it;
        same << i;
    }
    for (const QList<qsizetype> &same : std::as_const(sharing))
        distinguish(groups, same);
}

} // namespace Core::ProcessGrouper
