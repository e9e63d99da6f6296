// The duplicate finder against jdupes, and rmlint and fdupes where installed,
// on the same generated trees in the same run, each tool a process of its own:
//   - "mixed": 20 000 names, about 1.9 GB: many small files, a few large ones,
//     copies across folders, same-size files that differ only in their last
//     bytes, hard links and pairs of sparse disk images;
//   - "small": 100 000 names, about 1.2 GB, mostly small files;
//   - "home": a developer's home at the Clean page's own minimum (1 MiB), with
//     node_modules, .git and dot-folders that the scan passes over (jdupes is
//     told to leave them out too).
// Each tree is timed warm (every file read beforehand) and cold (every file's
// pages dropped from the page cache beforehand with POSIX_FADV_DONTNEED; the
// folders' metadata stays cached, since dropping all caches needs a
// privilege a benchmark should not use). Each run reports its wall time as
// the benchmark's time and the process's CPU time (user + system) as cpu_s.
//
// Every run's sets are checked against jdupes': both lists are read as sets
// of physical files (device and inode), since two names of one file are one
// entry for us while jdupes, which by default never matches a file with its
// own other name, may still print both names in a set of real copies. A
// difference fails the run and the program then exits non-zero; rmlint's and
// fdupes' sets are compared the same way and shown as same_sets.
//
// Run it from the build folder (it looks for ./ferrowick-scan there), under
// `taskset -c 0-2` to give every tool the same three cores. Repetitions are
// interleaved at random, so that the load of the machine falls on all tools
// alike; ours and jdupes' run back to back in each repetition, and the
// summary at the end gives min and median, ours beside jdupes', and the
// median of the ratios of those pairs.

#include "DuplicateTrees.h"

#include "BenchHome.h"
#include "Ferrowick/features/clean/FileScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Sets of physical files, each sorted, the whole sorted.
using Identity = std::pair<dev_t, ino_t>;
using Sets = std::vector<std::vector<Identity>>;

struct Tree {
    std::string root;
    DuplicateTrees::Made made;
    quint64 minimum = 1;
    std::vector<std::string> jdupesFilters; // what leaves out what our scan passes over
    std::optional<Sets> ours;               // from our last run
    bool warm = false;                      // every file read since the last cold run
};

QTemporaryDir *scratch()
{
    static auto *dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/ferrowick-bench-dupes-XXXXXX"));
    return dir;
}

std::map<std::string, std::unique_ptr<Tree>> &trees()
{
    static std::map<std::string, std::unique_ptr<Tree>> all;
    return all;
}

Tree &tree(const std::string &name)
{
    auto &slot = trees()[name];
    if (slot)
        return *slot;
    slot = std::make_unique<Tree>();
    Tree &t = *slot;
    t.root = scratch()->path().toStdString() + '/' + name;
    ::mkdir(t.root.c_str(), 0755);
    if (name == "mixed") {
        DuplicateTrees::Shape s;
        s.names = 20000;
        s.smallMin = 512;
        s.smallMax = 256 << 10;
        s.large = 30;
        s.largeMin = 8 << 20;
        s.largeMax = 48 << 20;
        s.sparse = 4;
        s.sparseSize = 32 << 20;
        s.copied = 0.25;
        s.templated = 0.05;
        s.roundSizes = 0.2;
        s.hardLinked = 0.01;
        s.folders = 400;
        s.seed = 20;
        t.made = DuplicateTrees::make(t.root, s);
    } else if (name == "small") {
        DuplicateTrees::Shape s;
        s.names = 100000;
        s.smallMin = 100;
        s.smallMax = 64 << 10;
        s.large = 8;
        s.largeMin = 4 << 20;
        s.largeMax = 24 << 20;
        s.sparse = 3;
        s.sparseSize = 32 << 20;
        s.copied = 0.25;
        s.templated = 0.05;
        s.roundSizes = 0.2;
        s.hardLinked = 0.01;
        s.folders = 2000;
        s.seed = 100;
        t.made = DuplicateTrees::make(t.root, s);
    } else {
        t.made = DuplicateTrees::makeHome(t.root, 7);
        t.minimum = 1048576;
        t.jdupesFilters = {"-X", "size+=:" + std::to_string(t.minimum), "-X", "nostr:" + t.root + "/."};
        for (const QString &skipped : FileScanner::skippedNames())
            t.jdupesFilters.insert(t.jdupesFilters.end(), {"-X", "nostr:/" + skipped.toStdString() + "/"});
    }
    const int fd = ::open(t.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd); // dirty pages cannot be dropped
        ::close(fd);
    }
    std::fprintf(stderr, "tree %s: %zu names, %.2f GB\n", name.c_str(), t.made.files.size(),
                 double(t.made.bytes) / 1e9);
    return t;
}

void eachFile(const Tree &t, int flags, const std::function<void(int)> &use)
{
    for (const auto &f : t.made.files) {
        const int fd = ::open((t.root + '/' + f).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags);
        if (fd >= 0) {
            use(fd);
            ::close(fd);
        }
    }
}

void makeCold(Tree &t)
{
    eachFile(t, 0, [](int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
    t.warm = false;
}

void makeWarm(Tree &t)
{
    if (t.warm)
        return;
    std::vector<char> buffer(1 << 20);
    eachFile(t, 0, [&](int fd) {
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
    });
    t.warm = true;
}

QByteArray readAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Run {
    double wall = 0;
    double cpu = 0; // user + system
    double peakMiB = 0;
    int status = -1;
};

// Runs a program with its standard output into `output`. Asked for its peak
// memory, it reads it from GNU time where installed: the peak a child spawned
// from this process reports is at least this process's own, inherited at
// exec.
Run spawn(std::vector<std::string> argv, const std::string &output, bool withPeak = false)
{
    const std::string peakReport = output + ".peak";
    const bool timed = withPeak && ::access("/usr/bin/time", X_OK) == 0;
    if (timed)
        argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakReport});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    Run run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
        run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        if (timed)
            run.peakMiB = readAll(peakReport).trimmed().toDouble() / 1024.0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool installed(const std::string &program)
{
    return spawn({"sh", "-c", "command -v " + program}, "/dev/null").status == 0;
}

// Lists of names as sets of physical files; `named twice` counts the sets
// that named one file more than once.
Sets canonical(const std::vector<std::vector<std::string>> &lists, int *namedTwice = nullptr)
{
    Sets out;
    for (const auto &names : lists) {
        std::set<Identity> files;
        for (const auto &n : names) {
            struct stat st {};
            if (::lstat(n.c_str(), &st) == 0)
                files.insert({st.st_dev, st.st_ino});
        }
        if (namedTwice && files.size() < names.size())
            ++*namedTwice;
        if (files.size() >= 2)
            out.emplace_back(files.begin(), files.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Our JSON: {"sets": [{"files": [{"path": …}, …]}, …]}.
std::vector<std::vector<std::string>> oursListed(const QByteArray &json)
{
    std::vector<std::vector<std::string>> lists;
    const QJsonArray sets = QJsonDocument::fromJson(json).object().value(QStringLiteral("sets")).toArray();
    for (const auto &set : sets) {
        std::vector<std::string> names;
        for (const auto &f : set.toObject().value(QStringLiteral("files")).toArray())
            names.push_back(f.toObject().value(QStringLiteral("path")).toString().toStdString());
        lists.push_back(std::move(names));
    }
    return lists;
}

// Sets of paths, one a line, separated by blank lines (jdupes, fdupes, and
// rmlint's fdupes format); other lines (messages) are not paths and are left out.
std::vector<std::vector<std::string>> peerListed(const QByteArray &text)
{
    std::vector<std::vector<std::string>> lists(1);
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty()) {
            if (!lists.back().empty())
                lists.emplace_back();
        } else if (line.startsWith('/')) {
            lists.back().push_back(line.toStdString());
        }
    }
    return lists;
}

size_t filesIn(const Sets &sets)
{
    size_t n = 0;
    for (const auto &s : sets)
        n += s.size();
    return n;
}

// Every run's figures, for the summary.
struct Sample {
    double wall = 0;
    double cpu = 0;
};
std::map<std::string, std::vector<Sample>> &samples()
{
    static std::map<std::string, std::vector<Sample>> all;
    return all;
}
std::map<std::string, Sets> &peerSets()
{
    static std::map<std::string, Sets> all;
    return all;
}
bool &mismatch()
{
    static bool any = false;
    return any;
}

enum class Cache { warm, cold };

// The command line that runs `tool` on `t`.
std::vector<std::string> command(const std::string &tool, const Tree &t)
{
    std::vector<std::string> argv;
    if (tool == "ferrowick") {
        argv = {"./ferrowick-scan", "duplicates", t.root, "--min", std::to_string(t.minimum)};
    } else if (tool == "jdupes") {
        argv = {"jdupes", "-r", "-q"};
        argv.insert(argv.end(), t.jdupesFilters.begin(), t.jdupesFilters.end());
        argv.push_back(t.root);
    } else if (tool == "rmlint") {
        // Only the duplicate finder, one name of each physical file.
        argv = {"rmlint", "-T", "df", "-L", "-o", "fdupes", t.root};
    } else {
        argv = {"fdupes", "-r", "-q", t.root};
    }
    return argv;
}

// Whether `tool` can run here; the reason it cannot otherwise.
std::optional<std::string> unavailable(const std::string &tool)
{
    if (tool == "ferrowick" && ::access("./ferrowick-scan", X_OK) != 0)
        return "run from the build folder: ./ferrowick-scan not found";
    if (tool != "ferrowick" && !installed(tool))
        return tool + " is not installed";
    return std::nullopt;
}

// One timed run of `tool` on `treeName`; the sets it found, or nothing when
// it could not run.
void measure(benchmark::State &state, const std::string &tool, const std::string &treeName, Cache cache)
{
    if (const auto reason = unavailable(tool)) {
        state.SkipWithError(reason->c_str());
        return;
    }
    Tree &t = tree(treeName);
    const std::vector<std::string> argv = command(tool, t);
    const std::string output = scratch()->path().toStdString() + "/out-" + tool;
    const std::string key = treeName + (cache == Cache::warm ? " warm " : " cold ") + tool;
    Run run;
    for (auto _ : state) {
        if (cache == Cache::cold)
            makeCold(t);
        else
            makeWarm(t);
        run = spawn(argv, output, true);
        state.SetIterationTime(run.wall);
        samples()[key].push_back({run.wall, run.cpu});
    }
    if (run.status != 0) {
        state.SkipWithError((tool + " failed").c_str());
        return;
    }
    int namedTwice = 0;
    const QByteArray listed = readAll(output);
    const Sets sets = tool == "ferrowick" ? canonical(oursListed(listed), &namedTwice) : canonical(peerListed(listed));
    state.counters["cpu_s"] = run.cpu;
    state.counters["peak_MiB"] = run.peakMiB;
    state.counters["sets"] = double(sets.size());
    state.counters["files"] = double(filesIn(sets));
    if (tool == "ferrowick") {
        t.ours = sets;
        if (namedTwice > 0) {
            mismatch() = true;
            state.SkipWithError("a set names one file twice");
            return;
        }
    } else {
        peerSets()[treeName + ' ' + tool] = sets;
    }
    // Compared with whichever of the pair ran already; the summary compares
    // them all once more. Only jdupes' sets must be ours: the other peers
    // are shown for what they find.
    const std::string peer = tool == "ferrowick" ? "jdupes" : tool;
    const auto theirs = peerSets().find(treeName + ' ' + peer);
    if (!t.ours || theirs == peerSets().end())
        return;
    const bool same = *t.ours == theirs->second;
    state.counters["same_sets"] = same ? 1 : 0;
    if (!same && peer == "jdupes") {
        mismatch() = true;
        state.SkipWithError("sets differ from jdupes'");
    }
}

// Ours over jdupes' of each pair of runs, for the summary.
struct Ratio {
    double wall = 0;
    double cpu = 0;
};
std::map<std::string, std::vector<Ratio>> &ratios()
{
    static std::map<std::string, std::vector<Ratio>> all;
    return all;
}

// Ours and jdupes' back to back in every repetition, the first of the two
// taking turns, so that both see the same load of a shared machine; the
// ratio of each pair is kept, and the sets of both must be the same.
void measurePair(benchmark::State &state, const std::string &treeName, Cache cache)
{
    const std::vector<std::string> tools{"ferrowick", "jdupes"};
    for (const auto &tool : tools) {
        if (const auto reason = unavailable(tool)) {
            state.SkipWithError(reason->c_str());
            return;
        }
    }
    Tree &t = tree(treeName);
    const std::string base = treeName + (cache == Cache::warm ? " warm" : " cold");
    static int turn = 0;
    std::map<std::string, Run> last;
    for (auto _ : state) {
        const bool oursFirst = turn++ % 2 == 0;
        for (int i = 0; i < 2; ++i) {
            const std::string &tool = tools[size_t(oursFirst ? i : 1 - i)];
            if (cache == Cache::cold)
                makeCold(t);
            else
                makeWarm(t);
            const Run run = spawn(command(tool, t), scratch()->path().toStdString() + "/out-" + tool, true);
            samples()[base + ' ' + tool].push_back({run.wall, run.cpu});
            last[tool] = run;
        }
        const Run &ours = last["ferrowick"];
        const Run &theirs = last["jdupes"];
        state.SetIterationTime(ours.wall);
        if (theirs.wall > 0 && theirs.cpu > 0)
            ratios()[base].push_back({ours.wall / theirs.wall, ours.cpu / theirs.cpu});
    }
    for (const auto &tool : tools) {
        if (last[tool].status != 0) {
            mismatch() = true;
            state.SkipWithError((tool + " failed").c_str());
            return;
        }
    }
    int namedTwice = 0;
    const std::string folder = scratch()->path().toStdString();
    t.ours = canonical(oursListed(readAll(folder + "/out-ferrowick")), &namedTwice);
    const Sets theirs = canonical(peerListed(readAll(folder + "/out-jdupes")));
    peerSets()[treeName + " jdupes"] = theirs;
    const Ratio &r = ratios()[base].back();
    state.counters["cpu_s"] = last["ferrowick"].cpu;
    state.counters["jdupes_s"] = last["jdupes"].wall;
    state.counters["jdupes_cpu_s"] = last["jdupes"].cpu;
    state.counters["wall_ratio"] = r.wall;
    state.counters["cpu_ratio"] = r.cpu;
    state.counters["peak_MiB"] = last["ferrowick"].peakMiB;
    state.counters["jdupes_peak_MiB"] = last["jdupes"].peakMiB;
    state.counters["sets"] = double(t.ours->size());
    state.counters["files"] = double(filesIn(*t.ours));
    state.counters["same_sets"] = *t.ours == theirs ? 1 : 0;
    if (namedTwice > 0) {
        mismatch() = true;
        state.SkipWithError("a set names one file twice");
    } else if (*t.ours != theirs) {
        mismatch() = true;
        state.SkipWithError("sets differ from jdupes'");
    }
}

double minOf(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void registerAll()
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> plan = {
        {"mixed", {"rmlint", "fdupes"}},
        {"small", {"rmlint", "fdupes"}},
        {"home", {}},
    };
    for (const auto &[treeName, others] : plan) {
        for (const Cache cache : {Cache::warm, Cache::cold}) {
            const std::string prefix = "Duplicates/" + treeName + (cache == Cache::warm ? "/warm/" : "/cold/");
            benchmark::RegisterBenchmark(
                (prefix + "ferrowick-jdupes").c_str(),
                [treeName = treeName, cache](benchmark::State &s) { measurePair(s, treeName, cache); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(cache == Cache::warm ? 7 : 5)
                ->ComputeStatistics("min", minOf)
                ->DisplayAggregatesOnly(true);
            // The slower peers, fewer times, shown only for comparison.
            for (const auto &tool : others) {
                benchmark::RegisterBenchmark((prefix + tool).c_str(),
                                             [tool = tool, treeName = treeName, cache](benchmark::State &s) {
                                                 measure(s, tool, treeName, cache);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(3)
                    ->ComputeStatistics("min", minOf)
                    ->DisplayAggregatesOnly(true);
            }
        }
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ours beside jdupes': min and median of wall and CPU time, and the median
// of the ratios of the pairs of runs.
void summary()
{
    double load[3] = {};
    if (::getloadavg(load, 3) == 3)
        std::fprintf(stderr, "\nload average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::fprintf(stderr, "\n%-12s %-10s %23s %23s %19s\n", "", "", "wall s min / median", "CPU s min / median",
                 "median ratio wall/CPU");
    for (const auto &[key, runs] : samples()) {
        std::vector<double> wall, cpu;
        for (const auto &r : runs) {
            wall.push_back(r.wall);
            cpu.push_back(r.cpu);
        }
        const std::string base = key.substr(0, key.rfind(' '));
        const std::string tool = key.substr(key.rfind(' ') + 1);
        std::string ratio;
        const auto pairs = ratios().find(base);
        if (tool == "ferrowick" && pairs != ratios().end() && !pairs->second.empty()) {
            std::vector<double> rw, rc;
            for (const auto &r : pairs->second) {
                rw.push_back(r.wall);
                rc.push_back(r.cpu);
            }
            char b[64];
            std::snprintf(b, sizeof b, "%.2f / %.2f", median(rw), median(rc));
            ratio = b;
        }
        std::fprintf(stderr, "%-12s %-10s %11.3f / %-9.3f %11.3f / %-9.3f %15s\n", base.c_str(), tool.c_str(),
                     minOf(wall), median(wall), minOf(cpu), median(cpu), ratio.c_str());
    }
    // Every pair that ran, compared once more.
    for (const auto &[name, t] : trees()) {
        for (const auto &[key, sets] : peerSets()) {
            if (key.rfind(name + ' ', 0) != 0 || !t->ours)
                continue;
            const bool same = *t->ours == sets;
            mismatch() = mismatch() || (!same && key.ends_with(" jdupes"));
            std::fprintf(stderr, "%s: our %zu sets of %zu files %s %s\n", key.c_str(), t->ours->size(),
                         filesIn(*t->ours), same ? "are" : "DIFFER FROM", "its");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Repetitions interleaved at random unless asked otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::string(a).starts_with("--benchmark_enable_random"); }))
        args.push_back(interleave.data());
    int count = int(args.size());
    registerAll();
    const int status = runBenchmarksAtHome<QCoreApplication>(count, args.data());
    summary();
    trees().clear();
    delete scratch();
    return status != 0 ? status : mismatch() ? 1 : 0;
}
