#pragma once

#include "Platform/Paths.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Installed desktop applications as the cleaner sees them: every launcher
// (.desktop file) of the user's and the system's data folders, including
// Flatpak's and snap's exported ones, and which of them the user owns
// outright and may therefore uninstall.
namespace Platform::InstalledApps {

// One launcher and the file it came from.
struct Launcher {
    QString id;         // desktop-file id without ".desktop"
    QString file;       // the .desktop file
    QString dataDir;    // the data folder whose applications/ folder holds it
    QString name;       // Name=
    QString version;    // X-AppImage-Version=, else empty
    QString executable; // the resolved program of TryExec= or Exec=; empty when unresolved
    bool shown = false; // an application entry that is neither hidden nor NoDisplay
};

// The data folders that hold launchers, the user's first: $XDG_DATA_HOME,
// $XDG_DATA_DIRS, then Flatpak's and snap's export folders where the
// environment leaves them out.
QStringList launcherDataDirs(const Paths &paths);

// Every launcher of `<dataDir>/applications` (sub-folders joined with "-" in
// the id), earlier data folders winning for the same id. `pathDirs` resolve a
// bare program name.
QList<Launcher> launchers(const QStringList &dataDirs, const QStringList &pathDirs);

// Installed Flatpak application ids (the folders of each installation's app/).
QStringList flatpakApps(const Paths &paths);

// Where a user-owned application lives, when the launcher is the user's own
// ($XDG_DATA_HOME/applications) and its program is the user's: an AppImage
// is the file itself; any other program stands for the folder it lies in,
// when that folder is below the home folder, is not a bin folder and holds
// no other launcher's program. Nothing otherwise: applications of the
// system's packages, Flatpak or snap are never the user's to move.
std::optional<QString> ownedAppPath(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths,
                                    quint32 uid);

// The names an installed application's data may carry: its program's file
// name, and an AppImage's without the extension.
QStringList namesOf(const Launcher &launcher);

// The application's own path for the index: the owned path when there is one,
// else the application root of its program.
QString appPathOf(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths, quint32 uid);

// The folders where applications keep their data (Linux's Library folders),
// each with the Library folder it stands for: "Application Support" →
// $XDG_DATA_HOME, "Caches" → $XDG_CACHE_HOME, "Preferences" →
// $XDG_CONFIG_HOME, "Logs" → $XDG_STATE_HOME, "Containers" → ~/.var/app
// (Flatpak's per-application folders). Linux has no others.
struct LibraryFolder {
    QString kind; // the Library folder's name
    QString path;
};
QList<LibraryFolder> libraryFolders(const Paths &paths);

} // namespace Platform::InstalledApps
