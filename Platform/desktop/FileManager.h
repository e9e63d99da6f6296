#pragma once

#include "Platform/desktop/DesktopOpen.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Shows files and folders in the desktop's file manager: the file manager's
// D-Bus interface (org.freedesktop.FileManager1) selects them in a window;
// without a file manager on the bus, the folder that holds the first item is
// opened instead.
namespace Platform::FileManager {

inline const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
inline const QString interfaceName = QStringLiteral("org.freedesktop.FileManager1");

// Opens a folder's URL when the file manager cannot be asked; tests pass one
// that only records.
using Opener = DesktopOpen::Opener;
Opener defaultOpener();

// Where the fallback opens: the parent folder of the first path.
QUrl fallbackUrl(const QStringList &paths);
// The file URLs the file manager is handed (absolute, cleaned paths only).
QStringList itemUris(const QStringList &paths);

// How a request ended.
enum class Shown {
    byFileManager, // the file manager took it
    folderOpened,  // the folder was opened instead
    notOpened,     // nothing could open the folder, or what opened it failed
    nothingToShow, // no absolute path was given
};
using Done = std::function<void(Shown)>;

// Selects the items in a file-manager window (ShowItems). Returns at once;
// when the call fails (no file manager, an error reply) the fallback runs on
// this thread's event loop, and `done` hears how it ended once the opener
// answers. Nothing happens for an empty or relative list.
void showItems(const QStringList &paths, const QDBusConnection &bus = QDBusConnection::sessionBus(),
               Opener open = defaultOpener(), Done done = {});

// Opens the folders themselves in the file manager (ShowFolders), with the
// same fallback.
void showFolders(const QStringList &paths, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                 Opener open = defaultOpener(), Done done = {});

} // namespace Platform::FileManager
