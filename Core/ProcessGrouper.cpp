#include "Core/ProcessGrouper.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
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
};

// Whether pids rise strictly from one sample to the next, as the kernel
// lists its processes.
bool strictlyAscending(const QList<ProcessSample> &samples)
{
    for (qsizetype i = 1; i < samples.size(); ++i) {
        if (samples[i].pid <= samples[i - 1].pid)
            return false;
    }
    return true;
}

// The nodes of one call and the memo of resolved leaders, by sample index.
// A leader is named by the index of the sample that stands for its pid.
class Leaders {
public:
    // `traits` holds one entry per sample, in the same order.
    Leaders(const QList<ProcessSample> &samples, const QList<Traits> &traits, const QList<AppDescriptor> &apps)
        : samples_(samples), sorted_(strictlyAscending(samples)), nodes_(size_t(samples.size())),
          leaderAt_(size_t(samples.size()), -1), depthAt_(size_t(samples.size()), 0)
    {
        for (qsizetype i = 0; i < samples.size(); ++i)
            nodes_[size_t(i)] = Node{&samples[i], &traits[i], nullptr};
        if (!sorted_) {
            byPid_.reserve(samples.size());
            // Backwards, so the first sample of a pid is inserted last and
            // stands for it.
            for (qsizetype i = samples.size() - 1; i >= 0; --i)
                byPid_.insert(samples[i].pid, i);
        }
        // The first application listed for a pid wins; one without a sample
        // leads nothing.
        for (const AppDescriptor &a : apps) {
            if (const qsizetype i = indexOf(a.pid); i >= 0 && !nodes_[size_t(i)].app)
                nodes_[size_t(i)].app = &a;
        }
    }

    // The sample that stands for `pid`, or -1. A table in pid order is
    // searched, not indexed: most passes ask for few parents.
    qsizetype indexOf(qint32 pid) const
    {
        if (!sorted_) {
            const auto it = byPid_.constFind(pid);
            return it == byPid_.cend() ? -1 : *it;
        }
        const auto it = std::lower_bound(samples_.cbegin(), samples_.cend(), pid,
                                         [](const ProcessSample &s, qint32 p) { return s.pid < p; });
        return it != samples_.cend() && it->pid == pid ? qsizetype(it - samples_.cbegin()) : -1;
    }
    bool sorted() const { return sorted_; }

    const Node &node(qsizetype i) const { return nodes_[size_t(i)]; }

    // A leader known from the pass before: `leader`'s index and the steps
    // from the sample to it.
    void seed(qsizetype i, qsizetype leader, qint32 depth)
    {
        leaderAt_[size_t(i)] = leader;
        depthAt_[size_t(i)] = depth;
    }

    // The leader of the sample at `i` (which stands for its pid).
    qsizetype leaderOf(qsizetype i)
    {
        if (const qsizetype known = leaderAt_[size_t(i)]; known >= 0)
            return known;
        QVarLengthArray<qsizetype, maxSteps> visited;
        qint32 beyond = 0; // the steps from the last visited sample to the leader
        const qsizetype leader = walk(i, visited, beyond);
        for (qsizetype k = 0; k < visited.size(); ++k) {
            leaderAt_[size_t(visited[k])] = leader;
            depthAt_[size_t(visited[k])] = qint32(visited.size() - 1 - k) + beyond;
        }
        if (depthAt_[size_t(i)] >= maxSteps)
            orderFree_ = false;
        return leader;
    }
    qint32 depthOf(qsizetype i) const { return depthAt_[size_t(i)]; }
    // The leader worked out for `i` so far, or -1.
    qsizetype knownLeader(qsizetype i) const { return leaderAt_[size_t(i)]; }

    // Whether every leader is the one a walk from its sample alone finds:
    // no walk was cut short or went round a circle of parents. Otherwise the
    // memo made the answers depend on the order of the walks.
    bool orderFree() const { return orderFree_; }

private:
    qsizetype walk(qsizetype start, QVarLengthArray<qsizetype, maxSteps> &visited, qint32 &beyond)
    {
        qsizetype current = start;
        for (int steps = 0;; ++steps) {
            if (steps == maxSteps) {
                orderFree_ = false;
                return start;
            }
            const Node &c = nodes_[size_t(current)];
            const std::optional<QString> &bundle = c.traits->bundle;
            visited.append(current);
            if (const qsizetype known = leaderAt_[size_t(current)]; known >= 0) {
                beyond = depthAt_[size_t(current)];
                return known;
            }
            // A tool outside any bundle leads its own group.
            if (!bundle && c.traits->tool)
                return current;
            if (c.app)
                return current;
            const qsizetype parentAt = indexOf(c.sample->ppid);
            if (parentAt < 0 || nodes_[size_t(parentAt)].sample->pid == c.sample->pid)
                return current;
            if (visited.contains(parentAt)) {
                orderFree_ = false;
                return current;
            }
            const Node &parent = nodes_[size_t(parentAt)];
            if (!bundle) {
                // Climb only into an application or a bundle (a shell started
                // by a terminal application), never up to the system's roots.
                if (c.sample->ppid <= 1 || !(parent.app || parent.traits->bundle))
                    return current;
            } else if (parent.traits->bundle != bundle) {
                // A process inside a bundle climbs only within that bundle.
                return current;
            }
            current = parentAt;
        }
    }

    const QList<ProcessSample> &samples_;
    const bool sorted_;
    QHash<qint32, qsizetype> byPid_; // only for a table out of pid order
    std::vector<Node> nodes_;
    // The resolved leader of each sample, and the steps to it: vectors, not
    // hashes, since every process is asked once a pass.
    std::vector<qsizetype> leaderAt_;
    std::vector<qint32> depthAt_;
    bool orderFree_ = true;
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

// Places parts, given in rising order of their leaders' pids, in the groups
// of their keys: the first part of a key makes the group, the others merge in.
class Placer {
public:
    Placer(const QList<ProcessSample> &samples, Plan &plan) : samples_(samples), plan_(plan) {}

    // The part's members are a run of the plan's members.
    void place(const Node &leader, const Part &part)
    {
        const qsizetype *members = plan_.members.data() + part.first;
        const std::optional<QString> bundle = groupBundle(leader);
        const QString &key = bundle ? *bundle : leader.sample->path;
        if (const auto it = byKey_.constFind(key); it != byKey_.cend()) {
            // Many leaders share one group (every copy of one tool): what the
            // group already has is not worked out again for each.
            AppGroup &e = entries_[*it].base;
            for (qsizetype k = 0; k < part.count; ++k)
                e.pids.append(samples_[members[k]].pid);
            if (!e.bundleID && leader.app)
                e.bundleID = leader.app->bundleID;
            if (part.leaderIsApp) {
                e.name = groupName(leader);
                e.isApp = true;
            }
            entries_[*it].parts.append(part);
            merged_[size_t(*it)] = true;
        } else {
            AppGroup g = identity(leader, bundle, members, part.count, samples_);
            byKey_.insert(g.key, entries_.size());
            entries_.append(Plan::Entry{std::move(g), {part}, 0});
            merged_.push_back(false);
        }
    }

    // The groups, in the order of their first leaders' pids. The merged
    // pids are sorted once, after every merge is done: sorting at each merge
    // is quadratic when many processes share one executable.
    QList<Plan::Entry> take()
    {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (merged_[size_t(i)])
                std::sort(entries_[i].base.pids.begin(), entries_[i].base.pids.end());
        }
        return std::move(entries_);
    }

private:
    const QList<ProcessSample> &samples_;
    Plan &plan_;
    QList<Plan::Entry> entries_;
    QHash<QString, qsizetype> byKey_;
    std::vector<bool> merged_;
};

// Each group's members in pid order, as `ordered` runs; a group whose run of
// the last plan still holds (`carried`: its start there, else -1) takes it
// through `now`, the new index of each of the last plan's samples.
void order(Plan &plan, const QList<ProcessSample> &samples, const std::vector<qsizetype> &carried = {},
           const Plan *last = nullptr, const std::vector<qsizetype> &now = {})
{
    plan.ordered.reserve(plan.members.size());
    for (qsizetype i = 0; i < plan.entries.size(); ++i) {
        Plan::Entry &entry = plan.entries[i];
        entry.orderFirst = qsizetype(plan.ordered.size());
        if (last && carried[size_t(i)] >= 0) {
            const auto from = last->ordered.cbegin() + carried[size_t(i)];
            for (auto it = from; it != from + entry.base.pids.size(); ++it)
                plan.ordered.push_back(now[size_t(*it)]);
            continue;
        }
        for (const Part &part : std::as_const(entry.parts))
            plan.ordered.insert(plan.ordered.end(), plan.members.cbegin() + part.first,
                                plan.members.cbegin() + part.first + part.count);
        std::sort(plan.ordered.begin() + entry.orderFirst, plan.ordered.end(),
                  [&](qsizetype a, qsizetype b) { return samples[a].pid < samples[b].pid; });
    }
}

// The leader of every sample with a pid, as (leader pid, sample, leader)
// in rising order: a run of one leader is one part, its members in the
// order of the samples. `wanted` picks the samples (all when not given).
std::vector<std::tuple<qint32, qsizetype, qsizetype>> byLeader(const QList<ProcessSample> &samples, Leaders &leaders,
                                                               const std::function<bool(qsizetype)> &wanted = {})
{
    std::vector<std::tuple<qint32, qsizetype, qsizetype>> out;
    out.reserve(wanted ? 0 : size_t(samples.size()));
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (samples[i].pid <= 0)
            continue;
        const qsizetype leader = leaders.leaderOf(leaders.sorted() ? i : leaders.indexOf(samples[i].pid));
        if (!wanted || wanted(leader))
            out.emplace_back(samples[leader].pid, i, leader);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Appends each run of one leader in `runs` to the plan's members and hands
// it to `take` as a part.
template <typename Take>
void partsOf(const std::vector<std::tuple<qint32, qsizetype, qsizetype>> &runs, Plan &plan, const Leaders &leaders,
             Take take)
{
    for (size_t first = 0, last = 0; first < runs.size(); first = last) {
        const auto [leaderPid, firstMember, leaderAt] = runs[first];
        const auto start = qsizetype(plan.members.size());
        while (last < runs.size() && std::get<0>(runs[last]) == leaderPid)
            plan.members.push_back(std::get<1>(runs[last++]));
        const Node &leader = leaders.node(leaderAt);
        take(leader, Part{leaderPid, leader.app != nullptr, leaderAt, start, qsizetype(plan.members.size()) - start});
    }
}

// The plan of the samples whose leaders `leaders` tells; every sample with
// a pid is asked for its leader.
std::shared_ptr<const Plan> makePlan(const QList<ProcessSample> &samples, Leaders &leaders)
{
    auto plan = std::make_shared<Plan>();
    const auto runs = byLeader(samples, leaders);
    plan->members.reserve(runs.size());
    Placer placer(samples, *plan);
    partsOf(runs, *plan, leaders, [&](const Node &leader, const Part &part) { placer.place(leader, part); });
    plan->entries = placer.take();
    order(*plan, samples);
    return plan;
}

// The plan of a pass whose samples, in pid order, follow those of `last`
// (`now`: the new index of each of its samples, -1 for one gone or
// changed). `seeded` marks the samples whose leader `leaders` was handed
// from the last plan. A part of the last plan whose leader was seeded, and
// that no walked sample joined, holds as it was; so does a group all of
// whose parts hold and that no new part joins. The rest is placed anew.
std::shared_ptr<const Plan> patchPlan(const Plan &last, const QList<ProcessSample> &samples, Leaders &leaders,
                                      const std::vector<qsizetype> &now, const std::vector<bool> &seeded)
{
    // The leaders whose part is built anew: those a walked sample found.
    std::vector<bool> fresh(size_t(samples.size()), false);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (samples[i].pid > 0 && !seeded[size_t(i)])
            fresh[size_t(leaders.leaderOf(i))] = true;
    }
    const auto holds = [&](qsizetype leader) { return seeded[size_t(leader)] && !fresh[size_t(leader)]; };
    const auto heldAt = [&](const Part &part) {
        const qsizetype leader = now[size_t(part.leaderIndex)];
        return leader >= 0 && holds(leader) ? leader : -1;
    };
    const auto runs = byLeader(samples, leaders, [&](qsizetype leader) { return !holds(leader); });

    // The keys of the groups placed anew.
    QSet<QString> touched;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k == 0 || std::get<2>(runs[k]) != std::get<2>(runs[k - 1])) {
            const Node &leader = leaders.node(std::get<2>(runs[k]));
            const std::optional<QString> bundle = groupBundle(leader);
            touched.insert(bundle ? *bundle : leader.sample->path);
        }
    }
    for (const Plan::Entry &entry : last.entries) {
        if (!touched.contains(entry.base.key) &&
            std::any_of(entry.parts.cbegin(), entry.parts.cend(), [&](const Part &p) { return heldAt(p) < 0; }))
            touched.insert(entry.base.key);
    }

    auto plan = std::make_shared<Plan>();
    plan->members.reserve(size_t(samples.size()));
    // A part that holds, its members taken to their new indexes.
    const auto carry = [&](const Part &part) {
        Part moved = part;
        moved.leaderIndex = now[size_t(part.leaderIndex)];
        moved.first = qsizetype(plan->members.size());
        for (qsizetype k = part.first; k < part.first + part.count; ++k)
            plan->members.push_back(now[size_t(last.members[size_t(k)])]);
        return moved;
    };
    QList<Plan::Entry> kept;
    std::vector<qsizetype> keptOrder; // where each kept group's run lay in the last plan
    std::vector<std::pair<qint32, Part>> anew;
    for (const Plan::Entry &entry : last.entries) {
        if (!touched.contains(entry.base.key)) {
            Plan::Entry e{entry.base, {}, 0};
            e.parts.reserve(entry.parts.size());
            for (const Part &part : entry.parts)
                e.parts.append(carry(part));
            kept.append(std::move(e));
            keptOrder.push_back(entry.orderFirst);
            continue;
        }
        for (const Part &part : entry.parts) {
            if (heldAt(part) >= 0)
                anew.emplace_back(part.leader, carry(part));
        }
    }
    partsOf(runs, *plan, leaders, [&](const Node &, const Part &part) { anew.emplace_back(part.leader, part); });
    std::sort(anew.begin(), anew.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Placer placer(samples, *plan);
    for (const auto &[pid, part] : anew)
        placer.place(leaders.node(part.leaderIndex), part);
    const QList<Plan::Entry> placed = placer.take();

    // Both lists rise by their first leader's pid: merged, they are in the
    // order a whole plan has.
    plan->entries.reserve(kept.size() + placed.size());
    std::vector<qsizetype> carried;
    carried.reserve(size_t(kept.size() + placed.size()));
    for (qsizetype k = 0, p = 0; k < kept.size() || p < placed.size();) {
        if (p == placed.size() || (k < kept.size() && kept[k].parts.first().leader < placed[p].parts.first().leader)) {
            carried.push_back(keptOrder[size_t(k)]);
            plan->entries.append(std::move(kept[k++]));
        } else {
            carried.push_back(-1);
            plan->entries.append(placed[p++]);
        }
    }
    order(*plan, samples, carried, &last, now);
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
    Leaders leaders(samples, traits, apps);
    return evaluate(*makePlan(samples, leaders), samples, cpuPercent, energy);
}

namespace {
bool sameTexts(const ProcessSample &a, const ProcessSample &b)
{
    return a.path == b.path && a.arguments == b.arguments && a.bundleRoot == b.bundleRoot;
}
} // namespace

QList<AppGroup> Memo::group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps,
                            const QHash<qint32, double> &cpuPercent, const QHash<qint32, double> &energy)
{
    const bool sameApps = plan_ && apps == apps_;
    if (sameApps && samples.size() == samples_.size() &&
        std::equal(samples.cbegin(), samples.cend(), samples_.cbegin(), sameShape)) {
        // Kept for the next comparison; the list shares its data with the caller's.
        samples_ = samples;
        return evaluate(*plan_, samples, cpuPercent, energy);
    }

    // The last pass's samples lined up with these by pid, when both lists
    // are in pid order (as the kernel lists processes): `beforeAt` names the
    // last pass's sample of each pid whose shape held, `now` the other way
    // round, `broken` the last pass's leaders one of whose processes ended
    // or changed. The last lists are read through constant references: they
    // share their data with the caller's, and a write would copy them whole.
    const QList<ProcessSample> &was = samples_;
    const QList<Traits> &lastTraits = traits_;
    const bool lined = sortedBefore_ && strictlyAscending(samples);
    QList<Traits> traits;
    traits.reserve(samples.size());
    std::vector<qsizetype> beforeAt(lined ? size_t(samples.size()) : 0, -1);
    std::vector<qsizetype> now(lined ? size_t(was.size()) : 0, -1);
    std::vector<bool> broken(lined ? size_t(was.size()) : 0, false);
    QSet<qint32> changed; // pids that came, went or changed
    const auto breaks = [&](qsizetype j) {
        changed.insert(was[j].pid);
        if (leaders_[size_t(j)] >= 0)
            broken[size_t(leaders_[size_t(j)])] = true;
    };
    qsizetype j = 0;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const ProcessSample &s = samples[i];
        if (!lined) {
            traits.append(traitsOf(s));
            continue;
        }
        for (; j < was.size() && was[j].pid < s.pid; ++j)
            breaks(j); // ended
        if (j < was.size() && was[j].pid == s.pid) {
            traits.append(sameTexts(was[j], s) ? lastTraits[j] : traitsOf(s));
            if (sameShape(was[j], s)) {
                beforeAt[size_t(i)] = j;
                now[size_t(j)] = i;
            } else {
                breaks(j); // an exec, a new parent, or the pid taken by another process
            }
            ++j;
        } else {
            traits.append(traitsOf(s));
            changed.insert(s.pid); // started
        }
    }
    for (; lined && j < was.size(); ++j)
        breaks(j);

    auto leaders = std::make_unique<Leaders>(samples, traits, apps);
    // Under a build's churn a few processes come and go each pass: every
    // other process keeps the leader it had, unless its leader's group lost
    // or changed a process, or the parent its leader stopped at came, went
    // or changed. Only the rest are walked.
    const bool patch = lined && orderFree_ && sameApps && changed.size() <= samples.size() / 4;
    std::vector<bool> seeded(patch ? size_t(samples.size()) : 0, false);
    if (patch) {
        for (qsizetype k = 0; k < was.size(); ++k) {
            if (leaders_[size_t(k)] == k && changed.contains(was[k].ppid))
                broken[size_t(k)] = true;
        }
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const qsizetype before = beforeAt[size_t(i)];
            if (before < 0)
                continue;
            const qsizetype leader = leaders_[size_t(before)];
            if (leader >= 0 && !broken[size_t(leader)] && now[size_t(leader)] >= 0) {
                leaders->seed(i, now[size_t(leader)], depths_[size_t(before)]);
                seeded[size_t(i)] = true;
            }
        }
        // Every leader is found before the plan is made, so a walk the seeds
        // shortened that would have been cut short whole is known first.
        for (qsizetype i = 0; i < samples.size(); ++i) {
            if (samples[i].pid > 0)
                leaders->leaderOf(i);
        }
    }
    if (patch && leaders->orderFree()) {
        plan_ = patchPlan(*plan_, samples, *leaders, now, seeded);
        ++patchesMade_;
    } else {
        if (patch)
            leaders = std::make_unique<Leaders>(samples, traits, apps);
        plan_ = makePlan(samples, *leaders);
        ++plansMade_;
    }

    leaders_.assign(size_t(samples.size()), -1);
    depths_.assign(size_t(samples.size()), 0);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        leaders_[size_t(i)] = leaders->knownLeader(i);
        depths_[size_t(i)] = leaders->depthOf(i);
    }
    orderFree_ = leaders->orderFree();
    sortedBefore_ = leaders->sorted();
    // Kept for the next comparison; the lists share their data with the caller's.
    samples_ = samples;
    apps_ = apps;
    traits_ = std::move(traits);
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
