#include "Ferrowick/services/Trash.h"

#include "Core/Text.h"
#include "Core/TrashPolicy.h"
#include "Platform/files/FolderSize.h"
#include "Platform/files/FreedesktopTrash.h"
#include "Platform/files/Paths.h"
#include "Platform/files/UserDirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <variant>

namespace Trash {

using Platform::FreedesktopTrash;

namespace {

// The fixed Linux extras plus the user's own folders, wherever the
// xdg-user-dirs configuration puts them and whatever they are called.
Core::TrashPolicy::LinuxExtras extrasFor(const Platform::Paths &paths)
{
    const auto folders = Platform::UserDirs::read(paths);
    return Core::TrashPolicy::LinuxExtras::withUserFolders(folders.values(), paths.home);
}

// The folder was read back from the descriptor the move goes through, so it
// is already resolved: the policy judges it as it is.
std::optional<QString> asReadBack(const QString &folder) { return folder; }

bool isStill(const FreedesktopTrash::Item &item, const Platform::FileIdentity &listed)
{
    struct stat st {};
    return ::fstatat(item.folder.get(), item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           quint64(st.st_dev) == listed.device && quint64(st.st_ino) == listed.inode;
}

} // namespace

QString refusedLine(const QString &path) { return path + QStringLiteral(": refused (protected path)"); }

QString outsideLine(const QString &path)
{
    return path + QStringLiteral(": refused (not inside the folder it was found in)");
}

Result &Result::operator+=(const Result &other)
{
    moved += other.moved;
    freed += other.freed;
    failures += other.failures;
    return *this;
}

Root rootHolding(const QList<Root> &roots, const QString &path)
{
    const Root *best = nullptr;
    for (const Root &r : roots) {
        const QString prefix = r.path.endsWith(u'/') ? r.path : r.path + u'/';
        if (path.startsWith(prefix) && path.size() > prefix.size() && (!best || r.path.size() > best->path.size()))
            best = &r;
    }
    return best ? *best : Root{};
}

Result move(const Root &root, const QStringList &paths, const QHash<QString, quint64> &knownSizes, bool strict,
            const Identities &listed)
{
    Result result;
    if (paths.isEmpty())
        return result;
    const Platform::Paths userPaths = Platform::Paths::fromEnvironment();
    const QString &home = userPaths.home;
    const QString realHome = Core::TrashPolicy::resolveFolder(home).value_or(home);
    const Core::TrashPolicy::LinuxExtras extras = extrasFor(userPaths);
    const FreedesktopTrash trash(userPaths, ::getuid());
    // Checked once, at the move, and held: whatever happens to its name
    // from here on, the items are reached from the folder found.
    const FreedesktopTrash::Held held = FreedesktopTrash::hold(root);

    for (const QString &path : paths) {
        const QString failedLine = Core::Text::lastPathComponent(path) + QStringLiteral(": ");
        if (!Core::TrashPolicy::allows(path, home, strict, extras)) {
            result.failures << refusedLine(path);
            continue;
        }
        if (const auto *failure = std::get_if<FreedesktopTrash::Failure>(&held)) {
            result.failures << failedLine + failure->reason;
            continue;
        }
        // Names can change under us: what is judged again, recorded and moved
        // is the item in the folder now held open, wherever that really is.
        FreedesktopTrash::Opened opened = FreedesktopTrash::open(std::get<FreedesktopTrash::HeldRoot>(held), path);
        if (const auto *failure = std::get_if<FreedesktopTrash::Failure>(&opened)) {
            result.failures << failedLine + failure->reason;
            continue;
        }
        FreedesktopTrash::Item &item = std::get<FreedesktopTrash::Item>(opened);
        if (!Core::TrashPolicy::allows(item.path(), realHome, strict, extras, asReadBack)) {
            result.failures << refusedLine(path);
            continue;
        }
        // Another file put in the listed one's place since is not what was shown,
        // and it is looked at again once in the Trash: a swap in between is undone.
        if (const auto it = listed.constFind(path); it != listed.cend()) {
            if (!isStill(item, *it)) {
                result.failures << failedLine + QStringLiteral("It has been replaced since it was listed.");
                continue;
            }
            item.listed = *it;
        }
        const auto outcome = trash.moveToTrash(item);
        if (const auto *failure = std::get_if<FreedesktopTrash::Failure>(&outcome)) {
            result.failures << failedLine + failure->reason;
            continue;
        }
        ++result.moved;
        result.freed += knownSizes.value(path, 0);
    }
    return result;
}

quint64 allocatedSize(const QString &path, std::stop_token stop)
{
    return Platform::FolderSize::allocatedSize(path, std::move(stop));
}

bool isReadable(const QString &path) { return Platform::FolderSize::isReadableFolder(path); }

} // namespace Trash
