#pragma once

#include "Platform/files/Paths.h"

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
    QString id;           // desktop-file id without ".desktop"
    QString file;         // the .desktop file
    QString dataDir;      // the data folder whose applications/ folder holds it
    QString name;         // Name=
    QString version;      // X-AppImage-Version=, else empty
    QString executable;   // the resolved program of TryExec= or Exec=; empty when unresolved
    QStringList programs; // the resolved programs of TryExec= and of Exec=, each once
    bool shown = false;   // an application entry that is neither hidden nor NoDisplay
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

// The place that holds the application alone, its root: an AppImage file;
// Flatpak's /app, a snap's /snap/<name> or an AppImage's mount; the folder
// named for it under /opt, ~/.local/opt or ~/Applications; or the folder of
// its program when every program in that folder belongs to launchers of this
// application (those that start the same program), and the folder is neither
// a bin folder, nor the home folder or a folder directly in it, nor part of a
// project. Nothing otherwise: the application is its program alone. Launchers
// of other programs lying in a folder keep it from being anyone's root.
std::optional<QString> appRoot(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths);

// What uninstalling a user-owned application moves as the application itself,
// when the launcher is the user's own ($XDG_DATA_HOME/applications) and its
// program is the user's: its root when that lies below the home folder and is
// the user's, else the first of the user's launchers that start the same
// program (the program's folder, and the program, stay). Nothing otherwise:
// applications of the system's packages, Flatpak or snap are never the user's
// to move.
std::optional<QString> ownedAppPath(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths,
                                    quint32 uid);

// The first of the user's shown launchers that start the same program as
// `launcher` (the launcher itself when it is the first).
QString firstLauncherOf(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths);

// The names an installed application's data may carry: its program's file
// name, and an AppImage's without the extension.
QStringList namesOf(const Launcher &launcher);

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
