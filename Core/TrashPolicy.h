#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The single gate every path passes before it is moved to the Trash.
namespace Core::TrashPolicy {

// Folders Linux keeps precious beside the fixed tables, as home-relative keys
// with a leading "/" ("/Videos"). Protected folders are refused themselves
// (their contents are not); a path containing a keychain folder is refused
// with everything below it. Both compare lower-cased, like the fixed tables.
struct LinuxExtras {
    QStringList protectedFolders{"/Videos", "/.config", "/.local", "/.local/share", "/.local/state"};
    QStringList keychainFolders{"/.ssh", "/.gnupg", "/.local/share/keyrings", "/.password-store"};

    // The fixed names plus the user's folders (XDG user directories, as
    // absolute paths under their configured, possibly localised names);
    // folders that do not lie below `home` are left out.
    static LinuxExtras withUserFolders(const QStringList &userFolders, const QString &home);

    friend bool operator==(const LinuxExtras &, const LinuxExtras &) = default;
};

// The canonical path of an existing folder, symbolic links resolved; nothing
// when the path is not an existing folder.
using FolderResolver = std::function<std::optional<QString>(const QString &folder)>;

// The real resolver (realpath).
std::optional<QString> resolveFolder(const QString &folder);

// True when `path` may be moved to the Trash. `home` is the user's home
// folder, absolute and without a trailing "/"; an empty, relative, "/" or
// missing home refuses everything. `strict` also requires a known-safe cache
// path. The path is judged as written and again with its parent folder's
// symbolic links resolved (against the resolved home); either refusal refuses.
bool allows(const QString &path, const QString &home, bool strict, const LinuxExtras &extras = {},
            const FolderResolver &resolve = resolveFolder);

} // namespace Core::TrashPolicy
