#pragma once

#include "Core/DuplicateSet.h"
#include "Core/FileEntry.h"
#include "Core/LaunchItem.h"
#include "Core/Leftover.h"
#include "Platform/desktop/StartupItems.h"
#include "Platform/files/MoveRoot.h"
#include "Platform/files/Paths.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

// The cleaner's blocking disk scans: large files, old downloads, duplicates,
// installed applications and their leftovers, uninstall plans and startup
// items. Stateless; every call runs on the caller's thread (the clean store
// calls them from background work) and reports failures as fewer results.
namespace FileScanner {

// What a scan reads besides its arguments: the user's folders, tools and
// the applications running when the scan was asked for. Gathered on the GUI
// thread, so a scan never reads shared state.
struct Places {
    Platform::Paths paths;
    QString downloads; // the XDG download folder, else ~/Downloads
    quint32 uid = 0;
    QStringList pathDirs;          // $PATH, to resolve launchers' programs
    QString systemctl;             // absolute path; empty when there is none
    QString ownBundleID;           // this application's desktop id
    QStringList launcherDataDirs;  // folders whose applications/ hold launchers
    QStringList flatpakAppFolders; // folders whose entries are installed Flatpak ids
    QList<Platform::StartupItems::Folder> startupFolders;
    struct RunningApp {
        QString bundleID;
        QString bundlePath;
    };
    QList<RunningApp> running;
    QString procRoot = QStringLiteral("/proc"); // where processes are read

    const QString &home() const { return paths.home; }
    // The folders never walked: the home trash.
    QStringList walkExclusions() const;

    // The current user's, from the environment (no running applications).
    static Places fromEnvironment();
};

// Entry names that are neither reported nor entered by a walk, at any depth.
const QSet<QString> &skippedNames();

// Every regular file below `root` of at least `minimum` bytes, in walk order
// (see Platform::FileWalk: links never followed, one file system, dot-folders
// directly below the root passed over). A stop request, looked at every 5 000
// entries, returns what was found so far.
QList<Core::FileEntry> walk(const QString &root, quint64 minimum, std::stop_token stop = {},
                            const QStringList &excludedFolders = {});

// The `limit` largest of them, largest first (equal sizes in walk order).
QList<Core::FileEntry> largeFiles(const QString &root, quint64 minimum, qsizetype limit, std::stop_token stop = {},
                                  const QStringList &excludedFolders = {});

// The items directly in the download folder (hidden ones left out) whose
// latest date (modification, or when it came into the folder) is more than
// `days` days before `now`; each with the space it and everything in it
// occupies, largest first. An item whose dates cannot be read counts as old.
QList<Core::FileEntry> oldDownloads(int days, const Places &places, Core::Date now, std::stop_token stop = {});
std::optional<Core::FileEntry> agedItem(const QString &name, const QString &folder, Core::Date cutoff,
                                        std::stop_token stop = {});

// Sets of files with identical contents below `root`, most wasted bytes first;
// each set named by its contents' SHA-256 and ordered oldest first. Two names
// of one file are one file, never a duplicate; a file that cannot be read, or
// that changes while it is read, drops out.
QList<Core::DuplicateSet> duplicates(const QString &root, quint64 minimum, std::stop_token stop = {},
                                     const QStringList &excludedFolders = {});
// The same over files a walk listed earlier.
QList<Core::DuplicateSet> duplicatesAmong(const QList<Core::FileEntry> &files, quint64 minimum,
                                          std::stop_token stop = {});

// Lower-case hexadecimal SHA-256 of a file's first `limit` bytes (all of them
// without a limit); nothing when it cannot be opened or read.
std::optional<QString> sha256(const QString &path, std::optional<qint64> limit = std::nullopt);

// An application the user may uninstall.
struct InstalledApp {
    QString path;     // the AppImage, the application's own folder, else its first launcher
    QString name;     // the launcher's name
    QString bundleID; // the launcher's desktop id
    QString version;  // empty when unknown
    std::optional<quint64> size;

    const QString &id() const { return path; }
    friend bool operator==(const InstalledApp &, const InstalledApp &) = default;
};

// What uninstalling one application moves to the Trash.
struct UninstallPlan {
    QString appPath; // as InstalledApp::path; nothing but it and the residuals moves
    QString name;
    QString bundleID;
    QStringList residuals;         // its data folders, its launchers, then its startup items
    QStringList launchAgents;      // its startup items (also in residuals)
    QHash<QString, quint64> sizes; // the app and every residual
    // What each of appPath and the residuals is, as the review names it:
    // "the application", "the launcher", "data", "settings", "cache", …
    QHash<QString, QString> kinds;
    // The folder each of them moves from inside, as it was when planned, and
    // which file or folder it was then.
    QHash<QString, Platform::MoveRoot> roots;
    QHash<QString, Platform::FileIdentity> identities;
    // For an application Flatpak or snap installed: how to remove it with its
    // own tool ("flatpak uninstall org.example.App"). Nothing moves then:
    // appPath is its launcher, shown only, and there are no residuals.
    QString removeCommand;

    quint64 totalSize() const;
    friend bool operator==(const UninstallPlan &, const UninstallPlan &) = default;
};

struct InstalledIndex {
    QSet<QString> bundleIDs;
    QSet<QString> names;
};

// The desktop ids and program names of every installed and running
// application, save the one at `excludedPath`.
InstalledIndex installedIndex(const Places &places, const std::optional<QString> &excludedPath = std::nullopt);

// One data folder (Linux's stand-in for a Library folder) and the names in it.
struct LibraryEntries {
    QString kind; // the Library folder it stands for
    QString path;
    QStringList names; // hidden names left out
};
QList<LibraryEntries> libraryEntries(const Places &places);

// Entries of the data folders named like an application (a reverse-domain
// id) that no installed application claims; largest first.
QList<Core::Leftover> leftovers(const Places &places, std::stop_token stop = {});

// The applications the user owns and may uninstall, by name.
QList<InstalledApp> installedApps(const Places &places);

// What uninstalling the application at `path` (its own path, its launcher or
// its program) involves; nothing when it is not one the user may uninstall.
// A Flatpak or snap application's launcher gets a plan that moves nothing
// and says which command removes it.
std::optional<UninstallPlan> uninstallPlan(const QString &path, const Places &places);

struct StartupScan {
    QList<Core::LaunchItem> items;
    QSet<QString> loadedLabels; // labels of the items running now
};
StartupScan startupItems(const Places &places);

// What stopping a startup item came to.
enum class StopResult {
    stopped,          // a unit was stopped and disabled, or what an entry started was stopped
    nothingToStop,    // an autostart entry the service manager runs nothing for
    failed,           // systemctl refused or did not answer in time
    noServiceManager, // a unit, and no systemctl to stop it with
};

// Stops a startup item through the user's service manager: a unit is also
// kept from starting again; for an autostart entry, what was started from it
// at login is stopped when it runs (nothing is left to start it once its
// file is gone).
StopResult disableStartupItem(const Core::LaunchItem &item, const Places &places);

// Stops the startup items among `paths` (unit files and autostart entries);
// failures are not reported.
void bootoutAgents(const QStringList &paths, const Places &places);

} // namespace FileScanner
