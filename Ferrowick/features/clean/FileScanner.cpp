#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/DuplicateGrouper.h"
#include "Ferrowick/services/Shell.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/InstalledApps.h"
#include "Platform/files/FileHash.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/UserDirs.h"

#include <QHash>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace FileScanner {

namespace {

constexpr quint64 kWalkCheckEvery = 5000;
constexpr qint64 kPrefixBytes = 65536;
constexpr qint64 kTailBytes = 4096;
constexpr double kSecondsPerDay = 86400;

Core::FileEntry entryOf(const Platform::FileWalk::File &f)
{
    Core::FileEntry e;
    e.path = f.path;
    e.size = f.size;
    e.modified = f.modified;
    e.device = f.device;
    e.inode = f.inode;
    return e;
}

// Runs `work(i)` for i in [0, count) on several threads at once: reading and
// hashing are the whole cost of finding duplicates, and files are read
// faster side by side than one after the other. A stop request ends it early.
template <typename Work>
void parallelFor(size_t count, const std::stop_token &stop, const Work &work)
{
    std::atomic<size_t> next{0};
    auto loop = [&] {
        for (size_t i = next++; i < count && !stop.stop_requested(); i = next++)
            work(i);
    };
    const size_t threads = std::min<size_t>(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8), count);
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(loop);
    loop();
}

// What is known of one candidate file's contents as the stages go on.
struct Candidate {
    const Core::FileEntry *file = nullptr;
    std::optional<QString> tail;                      // its last 4 KiB
    std::optional<Platform::FileHash::Partial> begun; // its first 64 KiB
    std::optional<QString> full;
};

class Candidates {
public:
    void add(const Core::FileEntry &f)
    {
        if (!index_.contains(f.path)) {
            index_.insert(f.path, list_.size());
            list_.push_back(Candidate{&f, {}, {}, {}});
        }
    }
    Candidate &operator[](size_t i) { return list_[i]; }
    size_t size() const { return list_.size(); }
    const Candidate &of(const Core::FileEntry &f) const { return list_[size_t(index_.value(f.path))]; }

private:
    QHash<QString, qsizetype> index_;
    std::vector<Candidate> list_;
};

// The file as the walk listed it: any change since turns every digest down.
std::optional<Platform::FileHash::Expected> listed(const Core::FileEntry &f)
{
    if (!f.device || !f.inode)
        return std::nullopt;
    return Platform::FileHash::Expected{*f.device, *f.inode, f.size, f.modified.secondsSince1970};
}

using Groups = QList<Core::DuplicateGrouper::Group>;

Groups regroup(const Groups &groups, const Candidates &known,
               const std::function<std::optional<QString>(const Candidate &)> &key)
{
    Groups out;
    for (const auto &g : groups)
        out += Core::DuplicateGrouper::refine(g, [&](const Core::FileEntry &f) { return key(known.of(f)); });
    return out;
}

} // namespace

QStringList Places::walkExclusions() const { return {paths.dataHome + QStringLiteral("/Trash")}; }

Places Places::fromEnvironment()
{
    Places p;
    p.paths = Platform::Paths::fromEnvironment();
    const auto userDirs = Platform::UserDirs::read(p.paths);
    p.downloads = userDirs.value(QStringLiteral("DOWNLOAD"), p.paths.home + QStringLiteral("/Downloads"));
    // xdg-user-dirs points a folder it has no name for at the home itself.
    if (p.downloads == p.paths.home)
        p.downloads = p.paths.home + QStringLiteral("/Downloads");
    p.uid = ::getuid();
    p.pathDirs = QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
    p.systemctl = Shell::which(QStringLiteral("systemctl"),
                               {QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/bin/systemctl")})
                      .value_or(QString());
    p.ownBundleID = Platform::AppIdentity::appId();
    p.launcherDataDirs = Platform::InstalledApps::launcherDataDirs(p.paths);
    p.flatpakAppFolders = {p.paths.dataHome + QStringLiteral("/flatpak/app"), QStringLiteral("/var/lib/flatpak/app")};
    p.startupFolders = Platform::StartupItems::folders(p.paths);
    return p;
}

const QSet<QString> &skippedNames()
{
    static const QSet<QString> names{
        QStringLiteral("Library"),      QStringLiteral(".Trash"),      QStringLiteral("node_modules"),
        QStringLiteral(".git"),         QStringLiteral(".npm"),        QStringLiteral(".cache"),
        QStringLiteral("Pods"),         QStringLiteral("DerivedData"), QStringLiteral(".gradle"),
        QStringLiteral(".cargo"),       QStringLiteral(".rustup"),     QStringLiteral(".pyenv"),
        QStringLiteral(".nvm"),         QStringLiteral(".docker"),     QStringLiteral(".orbstack"),
        QStringLiteral("Applications"),
    };
    return names;
}

QList<Core::FileEntry> walk(const QString &root, quint64 minimum, std::stop_token stop,
                            const QStringList &excludedFolders)
{
    Platform::FileWalk::Options options;
    options.minimumSize = minimum;
    options.skippedNames = skippedNames();
    options.skipHiddenFirstLevel = true;
    options.skippedFolders = excludedFolders;
    options.checkEvery = kWalkCheckEvery;
    const auto files = Platform::FileWalk::walk(root, options, std::move(stop));
    QList<Core::FileEntry> out;
    out.reserve(files.size());
    for (const auto &f : files)
        out.append(entryOf(f));
    return out;
}

QList<Core::FileEntry> largeFiles(const QString &root, quint64 minimum, qsizetype limit, std::stop_token stop,
                                  const QStringList &excludedFolders)
{
    QList<Core::FileEntry> files = walk(root, minimum, std::move(stop), excludedFolders);
    std::stable_sort(files.begin(), files.end(),
                     [](const Core::FileEntry &a, const Core::FileEntry &b) { return a.size > b.size; });
    if (files.size() > std::max<qsizetype>(limit, 0))
        files.resize(std::max<qsizetype>(limit, 0));
    return files;
}

std::optional<Core::FileEntry> agedItem(const QString &name, const QString &folder, Core::Date cutoff,
                                        std::stop_token stop)
{
    const QString path = folder + u'/' + name;
    // When an item came into the folder is its status-change time: moving or
    // renaming it there sets it, while its modification time may be old.
    const auto dates = Platform::FileWalk::dates(path);
    std::optional<Core::Date> latest = dates.modified;
    if (dates.changed && (!latest || *dates.changed > *latest))
        latest = dates.changed;
    const Core::Date when = latest.value_or(Core::Date{-62135596800.0}); // the distant past
    if (!(when < cutoff))
        return std::nullopt;
    Core::FileEntry e;
    e.path = path;
    e.size = Trash::allocatedSize(path, std::move(stop));
    e.modified = when;
    return e;
}

QList<Core::FileEntry> oldDownloads(int days, const Places &places, Core::Date now, std::stop_token stop,
                                    bool *folderListed)
{
    const QString folder = places.downloads;
    const Core::Date cutoff = now.addingTimeInterval(double(days) * -kSecondsPerDay);
    QList<Core::FileEntry> out;
    const std::optional<QStringList> names = Platform::FileWalk::names(folder);
    if (folderListed)
        *folderListed = names.has_value();
    for (const QString &name : names.value_or(QStringList())) {
        if (name.startsWith(u'.'))
            continue;
        if (stop.stop_requested())
            break;
        if (auto e = agedItem(name, folder, cutoff, stop))
            out.append(*e);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Core::FileEntry &a, const Core::FileEntry &b) { return a.size > b.size; });
    return out;
}

QList<Core::DuplicateSet> duplicates(const QString &root, quint64 minimum, std::stop_token stop,
                                     const QStringList &excludedFolders)
{
    return duplicatesAmong(walk(root, minimum, stop, excludedFolders), minimum, stop);
}

QList<Core::DuplicateSet> duplicatesAmong(const QList<Core::FileEntry> &files, quint64 minimum, std::stop_token stop)
{
    // Only files the walk identified can be checked to be, when read, what it
    // listed.
    QList<Core::FileEntry> identified = files;
    identified.removeIf([](const Core::FileEntry &f) { return !listed(f); });
    const Groups buckets = Core::DuplicateGrouper::sizeBuckets(identified, minimum);
    Candidates known;
    for (const auto &bucket : buckets) {
        for (const auto &f : bucket)
            known.add(f);
    }
    // Each stage reads only the files whose earlier stages agreed with
    // another file's. First the last 4 KiB: files of equal size made from one
    // template (logs, images, archives with equal headers) differ there, and
    // it costs the least.
    auto pending = [&](const Groups &gs) {
        std::vector<size_t> indices;
        for (const auto &g : gs) {
            for (const auto &f : g)
                indices.push_back(size_t(&known.of(f) - &known[0]));
        }
        return indices;
    };
    std::vector<size_t> next = pending(buckets);
    parallelFor(next.size(), stop, [&](size_t n) {
        Candidate &c = known[next[n]];
        c.tail = Platform::FileHash::tail(c.file->path, kTailBytes, *listed(*c.file));
    });
    Groups groups = regroup(buckets, known, [](const Candidate &c) { return c.tail; });
    if (stop.stop_requested())
        return {};
    // Then the first 64 KiB. The digest's running state is kept, so a file
    // that goes on to the last stage is not read from its start again.
    next = pending(groups);
    parallelFor(next.size(), stop, [&](size_t n) {
        Candidate &c = known[next[n]];
        c.begun = Platform::FileHash::begin(c.file->path, kPrefixBytes, *listed(*c.file));
    });
    groups = regroup(groups, known,
                     [](const Candidate &c) { return c.begun ? std::optional(c.begun->hex()) : std::nullopt; });
    if (stop.stop_requested())
        return {};
    // Then the whole of what is left.
    next = pending(groups);
    parallelFor(next.size(), stop, [&](size_t n) {
        Candidate &c = known[next[n]];
        c.full = Platform::FileHash::finish(*c.begun, c.file->path, *listed(*c.file));
    });
    if (stop.stop_requested())
        return {};

    QList<Core::DuplicateSet> results;
    for (const auto &group : std::as_const(groups)) {
        const Groups sets =
            Core::DuplicateGrouper::refine(group, [&](const Core::FileEntry &f) { return known.of(f).full; });
        for (auto set : sets) {
            std::stable_sort(set.begin(), set.end(), [](const Core::FileEntry &a, const Core::FileEntry &b) {
                return a.modified < b.modified;
            });
            results.append(Core::DuplicateSet{*known.of(set.first()).full, set});
        }
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const Core::DuplicateSet &a, const Core::DuplicateSet &b) { return a.wasted() > b.wasted(); });
    return results;
}

std::optional<QString> sha256(const QString &path, std::optional<qint64> limit)
{
    return Platform::FileHash::sha256(path, limit);
}

} // namespace FileScanner
