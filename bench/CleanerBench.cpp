// The cleaner's scans against the usual command-line tools, on the same
// generated trees in the same run (hot page cache for everyone):
//   - duplicates of 20 000 files (about 2 GB; many files of equal size that
//     differ only in their last bytes, so every byte must be read) against
//     jdupes -r, rmlint and fdupes -r, and raw hashing against sha256sum;
//   - the large-file scan of a 200 000-file home-like tree against
//     find -xdev -size +100M;
//   - the storage map's first level of that tree against du -s of each entry.
// Every tool, ours as `ferrowick-scan` too, runs as a process of its own so
// its peak memory (maximum resident set) can be read; the in-process figures
// measure our code alone.
//
// Run it from the build folder (it looks for ./ferrowick-scan there).

#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/files/FileHash.h"
#include "Platform/files/FileWalk.h"

#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kDuplicateFiles = 20000;
constexpr int kHomeFiles = 200000;

void writeBytes(const QString &path, const char *data, size_t size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            break;
        data += n;
        size -= size_t(n);
    }
    ::close(fd);
}

void sparse(const QString &path, qint64 size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.resize(size);
}

// 20 000 files of 80 to 119 KiB in 200 folders. Files of one size share
// everything but their last 16 bytes; one file in twenty repeats the tail of
// the file 40 before it, which has the same size, and so is its duplicate.
const QTemporaryDir &duplicateTree()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ferrowick-bench-dups-XXXXXX"));
        std::mt19937_64 random(42);
        std::vector<std::string> bases(40);
        for (int s = 0; s < 40; ++s) {
            bases[size_t(s)].resize(size_t(80 * 1024 + s * 1024));
            for (char &c : bases[size_t(s)])
                c = char(random());
        }
        for (int i = 0; i < 200; ++i)
            QDir().mkpath(d->path() + QStringLiteral("/d%1").arg(i));
        for (int i = 0; i < kDuplicateFiles; ++i) {
            std::string content = bases[size_t(i % 40)];
            // One file in twenty is a copy of the file 40 before it.
            const int tailOf = (i % 10 == 9 && (i / 40) % 2 == 1) ? i - 40 : i;
            const std::string tail = "tail-" + std::to_string(tailOf) + std::string(16, '#');
            content.replace(content.size() - 16, 16, tail.substr(0, 16));
            writeBytes(d->path() + QStringLiteral("/d%1/f%2.bin").arg(i % 200).arg(i), content.data(), content.size());
        }
        return d;
    }();
    return *dir;
}

// 200 000 small files shaped like a developer's home: projects with
// node_modules, caches, documents, pictures; a few sparse files of 150 MB
// (two of them where the scan never looks).
const QTemporaryDir &homeTree()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ferrowick-bench-home-XXXXXX"));
        const QString root = d->path();
        const char small[] = "some small file contents, one block on disk\n";
        int made = 0;
        auto fill = [&](const QString &folder, int files, int perFolder) {
            for (int i = 0; i < files && made < kHomeFiles; ++i, ++made) {
                const QString sub = folder + QStringLiteral("/s%1/t%2").arg(i / perFolder).arg(i / (perFolder * 10));
                if (i % perFolder == 0)
                    QDir().mkpath(sub);
                writeBytes(sub + QStringLiteral("/file%1.txt").arg(i), small, sizeof small - 1);
            }
        };
        for (int p = 0; p < 40; ++p) {
            fill(root + QStringLiteral("/Projects/app%1/src").arg(p), 500, 50);
            fill(root + QStringLiteral("/Projects/app%1/node_modules").arg(p), 1500, 100);
        }
        fill(root + "/.cache", 30000, 200);
        fill(root + "/.local/share", 20000, 200);
        fill(root + "/Documents", 25000, 100);
        fill(root + "/Pictures", 15000, 300);
        fill(root + "/Music", 10000, 100);
        fill(root + "/Downloads", kHomeFiles - made, 500);
        for (int i = 0; i < 8; ++i)
            sparse(root + QStringLiteral("/Downloads/image%1.iso").arg(i), 150ll * 1024 * 1024);
        sparse(root + "/Projects/app0/node_modules/huge.bin", 150ll * 1024 * 1024);
        sparse(root + "/.cache/huge.bin", 150ll * 1024 * 1024);
        return d;
    }();
    return *dir;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs a program with its output thrown away; its wall time and peak memory.
Run spawn(const std::vector<std::string> &argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool installed(const std::string &program) { return spawn({"sh", "-c", "command -v " + program}).status == 0; }

// Runs a tool once per iteration; its wall time, and its peak memory as GNU
// time reports it (a child spawned from this process would report this
// process's own peak, inherited at exec).
void external(benchmark::State &state, const std::vector<std::string> &argv)
{
    if (!installed(argv[0]) && ::access(argv[0].c_str(), X_OK) != 0) {
        state.SkipWithError((argv[0] + " is not installed").c_str());
        return;
    }
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    const std::string report = QDir::tempPath().toStdString() + "/ferrowick-bench-peak";
    std::vector<std::string> command = argv;
    if (timed)
        command.insert(command.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    double peak = 0;
    for (auto _ : state) {
        const Run r = spawn(command);
        state.SetIterationTime(r.seconds);
        QFile f(QString::fromStdString(report));
        if (timed && f.open(QIODevice::ReadOnly))
            peak = std::max(peak, f.readAll().trimmed().toDouble() / 1024.0);
    }
    if (timed)
        state.counters["peak_MiB"] = peak;
}

std::string dupRoot() { return duplicateTree().path().toStdString(); }
std::string homeRoot() { return homeTree().path().toStdString(); }

// Duplicates ------------------------------------------------------------------

void BM_Duplicates_Ferrowick(benchmark::State &state)
{
    const QString root = duplicateTree().path();
    qsizetype sets = 0;
    for (auto _ : state)
        sets = FileScanner::duplicates(root, 1).size();
    state.counters["sets"] = double(sets);
    state.SetBytesProcessed(state.iterations() * qint64(kDuplicateFiles) * 100 * 1024);
}
BENCHMARK(BM_Duplicates_Ferrowick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Duplicates_FerrowickScanProcess(benchmark::State &state)
{
    external(state, {"./ferrowick-scan", "duplicates", dupRoot(), "--min", "1"});
}
BENCHMARK(BM_Duplicates_FerrowickScanProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Duplicates_jdupes(benchmark::State &state) { external(state, {"jdupes", "-r", "-q", dupRoot()}); }
BENCHMARK(BM_Duplicates_jdupes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Duplicates_rmlint(benchmark::State &state)
{
    // Only the duplicate finder, its list on standard output, nothing else written.
    external(state, {"rmlint", "-T", "df", "-o", "fdupes", dupRoot()});
}
BENCHMARK(BM_Duplicates_rmlint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Duplicates_fdupes(benchmark::State &state) { external(state, {"fdupes", "-r", "-q", dupRoot()}); }
BENCHMARK(BM_Duplicates_fdupes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Hashing every byte of the tree once, one file after another.
void BM_Sha256_FileHash(benchmark::State &state)
{
    QStringList files;
    for (const auto &f : FileScanner::walk(duplicateTree().path(), 0))
        files << f.path;
    for (auto _ : state) {
        for (const QString &f : files)
            benchmark::DoNotOptimize(Platform::FileHash::sha256(f, std::nullopt));
    }
    state.SetBytesProcessed(state.iterations() * qint64(kDuplicateFiles) * 100 * 1024);
}
BENCHMARK(BM_Sha256_FileHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256_sha256sum(benchmark::State &state)
{
    state.SetBytesProcessed(qint64(kDuplicateFiles) * 100 * 1024 * 3);
    external(state, {"sh", "-c", "find " + dupRoot() + " -type f -print0 | xargs -0 sha256sum"});
}
BENCHMARK(BM_Sha256_sha256sum)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Large files -------------------------------------------------------------------

void BM_LargeFiles_Ferrowick(benchmark::State &state)
{
    const QString root = homeTree().path();
    qsizetype found = 0;
    for (auto _ : state)
        found = FileScanner::largeFiles(root, 104857600, 300).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_LargeFiles_Ferrowick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same walk with nothing pruned: every entry read and examined, as find does.
void BM_LargeFiles_FerrowickUnpruned(benchmark::State &state)
{
    const QString root = homeTree().path();
    Platform::FileWalk::Options options;
    options.minimumSize = 104857600;
    options.skipHiddenFirstLevel = false;
    qsizetype found = 0;
    for (auto _ : state)
        found = Platform::FileWalk::walk(root, options).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_LargeFiles_FerrowickUnpruned)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LargeFiles_FerrowickScanProcess(benchmark::State &state)
{
    external(state, {"./ferrowick-scan", "large", homeRoot()});
}
BENCHMARK(BM_LargeFiles_FerrowickScanProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LargeFiles_find(benchmark::State &state)
{
    external(state, {"find", homeRoot(), "-xdev", "-type", "f", "-size", "+100M"});
}
BENCHMARK(BM_LargeFiles_find)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Storage map -------------------------------------------------------------------

void BM_StorageMap_Ferrowick(benchmark::State &state)
{
    const QString root = homeTree().path();
    quint64 total = 0;
    for (auto _ : state) {
        StorageStore store(root, &Trash::allocatedSize);
        store.load(root);
        QEventLoop loop;
        QObject::connect(&store, &StorageStore::loadingChanged, &loop, [&] {
            if (!store.loading())
                loop.quit();
        });
        if (store.loading())
            loop.exec();
        total = 0;
        for (const auto &i : store.items())
            total += i.size.value_or(0);
    }
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_StorageMap_Ferrowick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StorageMap_FerrowickScanProcess(benchmark::State &state)
{
    external(state, {"./ferrowick-scan", "storage", homeRoot()});
}
BENCHMARK(BM_StorageMap_FerrowickScanProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_StorageMap_du(benchmark::State &state)
{
    // du -s of every entry of the folder, hidden ones included, in one run.
    external(state, {"sh", "-c", "cd " + homeRoot() + " && du -s -x -B1 -- * .[!.]*"});
}
BENCHMARK(BM_StorageMap_du)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
