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
    QString executable;   // the resolved program of Exec=; empty when unresolved
    QStringList programs; // the resolved programs of TryExec= and of Exec=, each once
    bool shown = false;   // an application entry that is neither hidden nor NoDisplay
    QString packagedBy;   // "Flatpak" or "snap" for their applications, else empty
    QString packageName;  // the Flatpak application id or the snap's name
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

// The place that holds the application alone, its root, known by its form
// only, once every link in its program's path is resolved: the program when
// it is an AppImage file; for a program in an AppImage's `.mount_*` folder,
// the AppImage mounted there; or the folder directly under ~/.local/opt or
// ~/Applications (real folders, not links) named for the application (its
// Name or desktop id) that holds the program, unless a program of another
// application's launcher lies in it too. The root must lie in the home folder
// and be the user's. Nothing otherwise: no folder is a root because of the
// programs it holds, and TryExec= never makes one. Flatpak and snap
// applications have none. `procRoot` is where processes are read.
std::optional<QString> appRoot(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths, quint32 uid,
                               const QString &procRoot = QStringLiteral("/proc"));

// What uninstalling a user-owned application moves as the application itself,
// when the launcher is the user's own ($XDG_DATA_HOME/applications): its root,
// else, when its program is the user's, the first of the user's launchers that
// start the same program (the program and its folder stay). Nothing
// otherwise: applications of the system's packages, Flatpak or snap are never
// the user's to move.
std::optional<QString> ownedAppPath(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths,
                                    quint32 uid, const QString &procRoot = QStringLiteral("/proc"));

// Whether the file is an AppImage: an ELF program with the AppImage mark.
bool isAppImageFile(const QString &path);

// The AppImage whose contents are mounted on the `.mount_*` folder `mount`,
// as a process of `uid` running from it names it (the AppImage runtime's
// APPIMAGE variable); nothing when the folder is no mount point, no such
// process runs, or what it names is no AppImage file.
std::optional<QString> appImageMountedAt(const QString &mount, quint32 uid,
                                         const QString &procRoot = QStringLiteral("/proc"));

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
