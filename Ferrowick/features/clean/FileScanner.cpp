#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/DuplicateGrouper.h"
#include "Ferrowick/services/Shell.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/base/Processors.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/InstalledApps.h"
#include "Platform/files/FileHash.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/UserDirs.h"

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

// Runs `work(reader, i)` for i in [0, count) on several threads at once,
// each with a reader of its own: reading and hashing are the whole cost of
// finding duplicates, and files are read faster side by side than one after
// the other. Items are handed out in runs of neighbours, so that one thread
// reads the files of one folder one after another. A stop request ends it
// early.
template <typename Work>
void parallelFor(std::vector<Platform::FileHash::Reader> &readers, size_t count, const std::stop_token &stop,
                 const Work &work)
{
    constexpr size_t kRun = 16;
    std::atomic<size_t> next{0};
    auto loop = [&](Platform::FileHash::Reader &reader) {
        for (size_t first = next.fetch_add(kRun); first < count && !stop.stop_requested();
             first = next.fetch_add(kRun)) {
            for (size_t i = first; i < std::min(first + kRun, count); ++i)
                work(reader, i);
        }
    };
    const size_t threads = std::min(readers.size(), (count + kRun - 1) / kRun);
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(loop, std::ref(readers[t]));
    loop(readers[0]);
}

// The file as the walk listed it: any change since turns every digest down.
std::optional<Platform::FileHash::Expected> listed(const Core::FileEntry &f)
{
    if (!f.device || !f.inode)
        return std::nullopt;
    return Platform::FileHash::Expected{*f.device, *f.inode, f.size, f.modified.secondsSince1970};
}

// What is known of one candidate file's contents as the stages go on.
struct Candidate {
    const Core::FileEntry *file = nullptr;
    std::optional<Platform::FileHash::Partial> prefix; // its first 64 KiB
    std::optional<Platform::FileHash::Digest> whole;
};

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
    return Platform::FileWalk::walk(root, options, std::move(stop));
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
    using Core::DuplicateGrouper::Members;
    // Files are known by their place in the list, which is the walk's order:
    // candidates are read in that order, so that the files of one folder are
    // read one after another (each opened relative to the folder), near each
    // other on disk. Only files the walk identified can be checked to be,
    // when read, what it listed.
    std::vector<Members> buckets;
    for (Members &bucket : Core::DuplicateGrouper::sizeBucketsAt(files, minimum)) {
        std::erase_if(bucket, [&](qsizetype at) { return !listed(files[at]); });
        if (bucket.size() >= 2)
            buckets.push_back(std::move(bucket));
    }
    // The candidates in walk order, and where each file's is, if it has one.
    Members places;
    for (const Members &bucket : buckets)
        places.insert(places.end(), bucket.begin(), bucket.end());
    std::sort(places.begin(), places.end());
    std::vector<Candidate> candidates(places.size());
    std::vector<qsizetype> slot(size_t(files.size()), -1);
    for (size_t i = 0; i < places.size(); ++i) {
        candidates[i].file = &files[places[i]];
        slot[size_t(places[i])] = qsizetype(i);
    }
    auto of = [&](qsizetype at) -> Candidate & { return candidates[size_t(slot[size_t(at)])]; };
    auto inWalkOrder = [&](const std::vector<Members> &groups) {
        std::vector<Candidate *> list;
        for (const Members &g : groups) {
            for (const qsizetype at : g)
                list.push_back(&of(at));
        }
        std::sort(list.begin(), list.end());
        return list;
    };

    // Files of one size are told apart by the digest of their first 64 KiB;
    // the digest's running state is kept, so that a file that goes on to the
    // last stage is not read from its start again, and a file no longer than
    // that is then read whole already.
    // One reader per thread, kept from one stage to the next with its buffer.
    std::vector<Platform::FileHash::Reader> readers(Platform::Processors::readers());
    std::vector<Candidate *> next = inWalkOrder(buckets);
    parallelFor(readers, next.size(), stop, [&](Platform::FileHash::Reader &reader, size_t n) {
        Candidate &c = *next[n];
        c.prefix = reader.begin(c.file->path, kPrefixBytes, *listed(*c.file));
    });
    if (stop.stop_requested())
        return {};
    std::vector<Members> groups;
    for (const Members &bucket : buckets) {
        for (Members &g : Core::DuplicateGrouper::refineAt(bucket, [&](qsizetype at) {
                 const Candidate &c = of(at);
                 return c.prefix ? &c.prefix->digest() : nullptr;
             }))
            groups.push_back(std::move(g));
    }

    // Then the whole of what is left, each byte read and hashed once.
    next = inWalkOrder(groups);
    parallelFor(readers, next.size(), stop, [&](Platform::FileHash::Reader &reader, size_t n) {
        Candidate &c = *next[n];
        c.whole = reader.finish(*c.prefix, c.file->path, *listed(*c.file));
        c.prefix.reset(); // its running state is no longer needed
    });
    if (stop.stop_requested())
        return {};

    QList<Core::DuplicateSet> results;
    for (const Members &group : groups) {
        const auto sets = Core::DuplicateGrouper::refineAt(group, [&](qsizetype at) {
            const Candidate &c = of(at);
            return c.whole ? &*c.whole : nullptr;
        });
        for (const Members &set : sets) {
            QList<Core::FileEntry> members;
            members.reserve(qsizetype(set.size()));
            for (const qsizetype at : set)
                members.append(files[at]);
            std::stable_sort(members.begin(), members.end(), [](const Core::FileEntry &a, const Core::FileEntry &b) {
                return a.modified < b.modified;
            });
            results.append(Core::DuplicateSet{Platform::FileHash::hex(*of(set.front()).whole), members});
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
