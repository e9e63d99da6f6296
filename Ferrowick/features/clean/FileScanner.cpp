#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/DuplicateGrouper.h"
#include "Ferrowick/services/Shell.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/AppIdentity.h"
#include "Platform/FileHash.h"
#include "Platform/FileWalk.h"
#include "Platform/InstalledApps.h"
#include "Platform/UserDirs.h"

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

// Hashes many files at once: reading and hashing are the whole cost of
// finding duplicates, and files on one disk are read faster side by side
// than one after the other. Results come back in input order.
class ParallelHashes {
public:
    explicit ParallelHashes(std::stop_token stop) : stop_(std::move(stop)) {}

    std::vector<std::optional<QString>> run(const std::vector<const Core::FileEntry *> &files,
                                            std::optional<qint64> limit) const
    {
        std::vector<std::optional<QString>> out(files.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                if (stop_.stop_requested())
                    return;
                out[i] = hash(*files[i], limit);
            }
        };
        const size_t threads = std::min<size_t>(workers(), files.size());
        std::vector<std::jthread> pool;
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        return out;
    }

private:
    static size_t workers()
    {
        const unsigned n = std::thread::hardware_concurrency();
        return std::clamp<size_t>(n, 1, 8);
    }

    static std::optional<QString> hash(const Core::FileEntry &f, std::optional<qint64> limit)
    {
        std::optional<Platform::FileHash::Expected> expected;
        if (f.device && f.inode)
            expected = Platform::FileHash::Expected{*f.device, *f.inode, f.size, f.modified.secondsSince1970};
        return Platform::FileHash::sha256(f.path, limit, expected);
    }

    std::stop_token stop_;
};

using Digests = QHash<QString, std::optional<QString>>;

// The digest of every file of every group, by path, each file read once.
Digests hashAll(const QList<Core::DuplicateGrouper::Group> &groups, std::optional<qint64> limit,
                const ParallelHashes &hashes)
{
    std::vector<const Core::FileEntry *> files;
    for (const auto &g : groups) {
        for (const auto &f : g)
            files.push_back(&f);
    }
    const auto digests = hashes.run(files, limit);
    Digests byPath;
    byPath.reserve(qsizetype(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        byPath.insert(files[i]->path, digests[i]);
    return byPath;
}

QList<Core::DuplicateGrouper::Group> regroup(const Core::DuplicateGrouper::Group &group, const Digests &digests)
{
    return Core::DuplicateGrouper::refine(group, [&](const Core::FileEntry &f) { return digests.value(f.path); });
}

} // namespace

QStringList Places::walkExclusions() const { return {paths.dataHome + QStringLiteral("/Trash")}; }

Places Places::current()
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

QList<Core::FileEntry> oldDownloads(int days, const Places &places, Core::Date now, std::stop_token stop)
{
    const QString folder = places.downloads;
    const Core::Date cutoff = now.addingTimeInterval(double(days) * -kSecondsPerDay);
    QList<Core::FileEntry> out;
    for (const QString &name : Platform::FileWalk::names(folder).value_or(QStringList())) {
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
    const auto buckets = Core::DuplicateGrouper::sizeBuckets(files, minimum);
    if (stop.stop_requested())
        return {};
    const ParallelHashes hashes(stop);
    // First the beginnings of same-size files, then the whole of those whose
    // beginnings agree.
    const Digests prefixes = hashAll(buckets, kPrefixBytes, hashes);
    QList<Core::DuplicateGrouper::Group> partial;
    for (const auto &bucket : buckets)
        partial += regroup(bucket, prefixes);
    if (stop.stop_requested())
        return {};
    const Digests full = hashAll(partial, std::nullopt, hashes);
    if (stop.stop_requested())
        return {};

    QList<Core::DuplicateSet> results;
    for (const auto &group : std::as_const(partial)) {
        for (auto set : regroup(group, full)) {
            std::stable_sort(set.begin(), set.end(), [](const Core::FileEntry &a, const Core::FileEntry &b) {
                return a.modified < b.modified;
            });
            const QString name = *full.value(set.first().path);
            results.append(Core::DuplicateSet{name, set});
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
