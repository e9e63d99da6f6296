#include "Ferrowick/services/Trash.h"

#include "Core/Text.h"
#include "Core/TrashPolicy.h"
#include "Platform/FolderSize.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/Paths.h"
#include "Platform/UserDirs.h"

#include <unistd.h>

#include <variant>

namespace Trash {

namespace {

// The fixed Linux extras plus the user's own folders, wherever the
// xdg-user-dirs configuration puts them and whatever they are called.
Core::TrashPolicy::LinuxExtras extrasFor(const Platform::Paths &paths)
{
    const auto folders = Platform::UserDirs::read(paths);
    return Core::TrashPolicy::LinuxExtras::withUserFolders(folders.values(), paths.home);
}

} // namespace

QString refusedLine(const QString &path)
{
    return path + QStringLiteral(": refused (protected path)");
}

Result move(const QStringList &paths, const QHash<QString, quint64> &knownSizes, bool strict)
{
    Result result;
    if (paths.isEmpty())
        return result;
    const Platform::Paths userPaths = Platform::Paths::fromEnvironment();
    const QString &home = userPaths.home;
    const Core::TrashPolicy::LinuxExtras extras = extrasFor(userPaths);
    const Platform::FreedesktopTrash trash(userPaths, ::getuid());

    for (const QString &path : paths) {
        if (!Core::TrashPolicy::allows(path, home, strict, extras)) {
            result.failures << refusedLine(path);
            continue;
        }
        const auto outcome = trash.moveToTrash(path);
        if (const auto *failure = std::get_if<Platform::FreedesktopTrash::Failure>(&outcome)) {
            result.failures << Core::Text::lastPathComponent(path) + QStringLiteral(": ") + failure->reason;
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

bool isReadable(const QString &path)
{
    return Platform::FolderSize::isReadableFolder(path);
}

} // namespace Trash
