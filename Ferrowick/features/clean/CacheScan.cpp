#include "Ferrowick/features/clean/CacheScan.h"

#include "Core/CacheCatalog.h"
#include "Core/TrashPolicy.h"
#include "Platform/files/CacheFolders.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/MoveRoot.h"
#include "Platform/files/UserDirs.h"

#include <QFile>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

// Whether a path exists once links are followed, as a cache folder must.
bool existsFollowing(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// A real folder (not a link) with another folder mounted on it.
bool isMountedFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           Platform::isMountPoint(path);
}

std::optional<QString> realPath(const QString &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    if (!real)
        return std::nullopt;
    return QFile::decodeName(real.get());
}

// A cache folder is cleaned only when it passes the strict policy as
// written and again where it resolves (`real`): a link must not lead the
// cleaning into the user's documents or out of the home folder.
bool rootAllowed(const QString &root, const QString &real, const FileScanner::Places &places,
                 const Core::TrashPolicy::LinuxExtras &extras)
{
    const QString &home = places.home();
    if (!Core::TrashPolicy::allows(root, home, true, extras))
        return false;
    const auto realHome = Core::TrashPolicy::resolveFolder(home);
    return realHome && Core::TrashPolicy::allows(real, *realHome, true, extras);
}

// The path with the folder it lies in resolved, the last name as written:
// where the path leads when it is no link itself.
std::optional<QString> withFolderResolved(const QString &path)
{
    const auto slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    const auto folder = realPath(path.left(slash));
    if (!folder)
        return std::nullopt;
    return (*folder == u"/" ? QString() : *folder) + path.mid(slash);
}

// Whether a resolved path is one of the places the table names for a
// location: one of its folders, or a cache folder of a profile of one of its
// profile folders, each where it lies once the folders above it are resolved.
bool isNamedPlace(const QString &real, const Platform::CacheFolders::Location &local, const FileScanner::Places &places)
{
    for (const QString &path : local.paths) {
        const QString full = Platform::CacheFolders::absolute(path, places.paths);
        if (!full.endsWith(QStringLiteral("/*"))) {
            if (withFolderResolved(full) == real)
                return true;
            continue;
        }
        const auto folder = withFolderResolved(full.chopped(2));
        if (!folder || !real.startsWith(*folder + u'/'))
            continue;
        const QStringList rest = real.mid(folder->size() + 1).split(u'/');
        if (rest.size() == 2 && !rest[0].startsWith(u'.') && CacheScan::profileCacheNames().contains(rest[1]))
            return true;
    }
    return false;
}

} // namespace

namespace CacheScan {

const QStringList &profileCacheNames()
{
    static const QStringList names{QStringLiteral("Cache"), QStringLiteral("Code Cache"), QStringLiteral("GPUCache"),
                                   QStringLiteral("cache2")};
    return names;
}

bool isOffered(const QString &id) { return Platform::CacheFolders::forCatalogId(id).has_value(); }

QList<Core::CacheLocation> offeredLocations()
{
    QList<Core::CacheLocation> out;
    for (const Core::CacheLocation &l : Core::CacheCatalog::all()) {
        if (isOffered(l.id))
            out << l;
    }
    return out;
}

QStringList expandCachePath(const QString &path, const FileScanner::Places &places)
{
    const QString full = Platform::CacheFolders::absolute(path, places.paths);
    if (!full.endsWith(QStringLiteral("/*")))
        return existsFollowing(full) ? QStringList{full} : QStringList{};
    const QString folder = full.chopped(2);
    QStringList profiles = Platform::FileWalk::names(folder).value_or(QStringList());
    profiles.sort(); // directory order is arbitrary; profiles read best in name order
    QStringList roots;
    for (const QString &profile : std::as_const(profiles)) {
        if (profile.startsWith(u'.'))
            continue;
        for (const QString &cacheName : profileCacheNames()) {
            const QString candidate = folder + u'/' + profile + u'/' + cacheName;
            if (existsFollowing(candidate))
                roots << candidate;
        }
    }
    return roots;
}

CacheRoots cacheRoots(const Core::CacheLocation &location, const FileScanner::Places &places)
{
    const auto local = Platform::CacheFolders::forCatalogId(location.id);
    if (!local)
        return {};
    const auto extras =
        Core::TrashPolicy::LinuxExtras::withUserFolders(Platform::UserDirs::read(places.paths).values(), places.home());
    CacheRoots found;
    QSet<QString> seen;
    for (const QString &path : local->paths) {
        for (const QString &root : expandCachePath(path, places)) {
            // One look at the folder: what is checked is what a clean will
            // hold it to, not another look that a swap in between could change.
            const Trash::Root checked = Trash::Root::at(root, Trash::Root::Kind::cache);
            if (!checked.valid())
                continue;
            const QString real = QFile::decodeName(checked.resolved);
            // A link is followed only to another of the location's own places.
            if (!isNamedPlace(real, *local, places)) {
                if (found.pointsTo.isEmpty())
                    found.pointsTo = real;
                continue;
            }
            // Two names of one folder are one cache folder.
            if (seen.contains(real) || !rootAllowed(root, real, places, extras))
                continue;
            // A bind mount of other files is no cache, whatever its name.
            if (Platform::isMountPoint(root)) {
                if (found.mountedOn.isEmpty())
                    found.mountedOn = root;
                continue;
            }
            seen.insert(real);
            found.roots << root;
            found.checked << checked;
        }
    }
    return found;
}

CacheMeasurement measure(const Core::CacheLocation &location, const FileScanner::Places &places)
{
    const CacheRoots found = cacheRoots(location, places);
    // A location with a folder that leads out of its caches, or that another
    // folder is mounted on, is not measured.
    if (!found.pointsTo.isEmpty() || !found.mountedOn.isEmpty()) {
        CacheMeasurement m;
        m.exists = true;
        m.pointsTo = found.pointsTo;
        m.mountedOn = found.pointsTo.isEmpty() ? found.mountedOn : QString();
        return m;
    }
    const QStringList &roots = found.roots;
    const auto local = Platform::CacheFolders::forCatalogId(location.id);
    if (location.needsFullDiskAccess && local && !local->paths.isEmpty()) {
        const QString probe =
            roots.isEmpty() ? Platform::CacheFolders::absolute(local->paths.first(), places.paths) : roots.first();
        if (!Trash::isReadable(probe))
            return CacheMeasurement{0, {}, {}, true, true, {}, {}, {}, {}};
    }
    if (roots.isEmpty())
        return CacheMeasurement{};
    CacheMeasurement m;
    m.exists = true;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const QString &root = roots[i];
        // Listed by name: should the name lead elsewhere by now, a clean
        // still reaches the items only from the folder checked.
        const auto names = Platform::FileWalk::names(root);
        // A folder that exists but may not be listed is said to be so, and
        // is never offered for cleaning.
        if (!names) {
            m.accessDenied = true;
            continue;
        }
        m.roots << found.checked[i];
        for (const QString &name : *names) {
            const QString item = root + u'/' + name;
            // Another folder mounted on an entry is none of the cache's.
            if (isMountedFolder(item))
                continue;
            const quint64 bytes = Trash::allocatedSize(item);
            m.items << item;
            m.itemSizes.insert(item, bytes);
            if (const auto id = Platform::FileIdentity::of(item))
                m.itemIdentities.insert(item, *id);
            m.size += bytes;
        }
    }
    return m;
}

QStringList owners(const Core::CacheLocation &location)
{
    const auto local = Platform::CacheFolders::forCatalogId(location.id);
    return local ? local->desktopIds : QStringList();
}

} // namespace CacheScan
