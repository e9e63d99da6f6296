/*
 * Turns the .desktop files of the data folders into Launcher records and judges which programs the
 * user owns. launcherDataDirs() fixes the folder order, launchers() relies on it to settle equal
 * ids, and ownedAppPath() then weighs one record against the whole list. That list must be
 * complete, because a launcher left out cannot stop a shared folder from being claimed. Results
 * are not cached: the disk is read again on each call that needs it.
 */
#include "Platform/InstalledApps.h"

#include "Platform/DesktopApps.h"
#include "Platform/FileWalk.h"
#include "Platform/KeyFile.h"
#include "Platform/LocalFileAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace Platform::InstalledApps {

namespace {

constexpr qint64 kMaxLauncherBytes = 256 * 1024;

const QString &entryGroup()
{
    static const QString g = QStringLiteral("Desktop Entry");
    return g;
}

// True only for something strictly below the folder, which must come without a trailing slash.
// With "/home/a", the path "/home/a/x" passes, while "/home/ab/x" fails on the character after the
// prefix and "/home/a" itself fails on length.
bool underFolder(const QString &path, const QString &folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == u'/';
}

bool isAppImage(const QString &path) { return path.endsWith(QStringLiteral(".appimage"), Qt::CaseInsensitive); }

// The program a launcher starts: TryExec=, else Exec= past an "env" prefix.
QString programOf(const KeyFile &file)
{
    return DesktopApps::launchedProgram(KeyFile::unescaped(file.value(entryGroup(), QStringLiteral("TryExec"))),
                                        DesktopApps::splitExec(file.value(entryGroup(), QStringLiteral("Exec"))));
}

// lstat looks at the entry itself, so a symbolic link is neither a file nor a folder here and is
// refused whoever owns it.
bool ownedBy(const QString &path, quint32 uid, bool folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != uid)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

} // namespace

QStringList launcherDataDirs(const Paths &paths)
{
    QStringList dirs{paths.dataHome};
    dirs += paths.dataDirs;
    const QStringList exports{paths.dataHome + QStringLiteral("/flatpak/exports/share"),
                              QStringLiteral("/var/lib/flatpak/exports/share"),
                              QStringLiteral("/var/lib/snapd/desktop")};
    for (const QString &e : exports) {
        // The comparison is by text, and a folder the environment already names keeps its earlier
        // place, which decides who wins in launchers().
        if (!dirs.contains(e))
            dirs << e;
    }
    dirs.removeDuplicates();
    return dirs;
}

QList<Launcher> launchers(const QStringList &dataDirs, const QStringList &pathDirs)
{
    QList<Launcher> out;
    QSet<QString> seen;
    for (const QString &dataDir : dataDirs) {
        const QString appsDir = dataDir + QStringLiteral("/applications");
        QDirIterator it(appsDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        // The iterator promises no order, and two files of one folder can share an id:
        // "kde-foo.desktop" and "kde/foo.desktop" both give "kde-foo". Sorting makes the winner
        // the same on every run, here "kde-foo.desktop", as '-' sorts before '/'.
        std::sort(files.begin(), files.end());
        for (const QString &file : std::as_const(files)) {
            // For "/usr/share/applications/kde/foo.desktop" this leaves "kde/foo.desktop", the
            // chop of 8 characters leaves "kde/foo", and the id becomes "kde-foo".
            QString rel = file.mid(appsDir.size() + 1);
            rel.chop(int(sizeof(".desktop") - 1));
            const QString id = rel.replace(u'/', u'-');
            if (id.isEmpty() || seen.contains(id))
                continue;
            // The id is taken before the file is read, so an entry that cannot be read or lacks
            // the group still hides a later one with the same id.
            seen.insert(id);
            // A regular file only: nothing in a data folder may hold the scan.
            const auto text = LocalFileAccess().contents(file, kMaxLauncherBytes);
            if (!text)
                continue;
            const KeyFile keys = KeyFile::parse(*text);
            if (!keys.hasGroup(entryGroup()))
                continue;
            Launcher l;
            l.id = id;
            l.file = file;
            l.dataDir = dataDir;
            l.name = KeyFile::unescaped(keys.value(entryGroup(), QStringLiteral("Name")));
            l.version = KeyFile::unescaped(keys.value(entryGroup(), QStringLiteral("X-AppImage-Version")));
            l.executable = DesktopApps::resolveProgram(programOf(keys), pathDirs);
            // Entries that are not shown stay in the list: ownedAppPath() still counts their
            // programs when it checks whether a folder is shared.
            l.shown = keys.value(entryGroup(), QStringLiteral("Type")) == u"Application" &&
                      keys.value(entryGroup(), QStringLiteral("Hidden")) != u"true" &&
                      keys.value(entryGroup(), QStringLiteral("NoDisplay")) != u"true" && !l.name.isEmpty() &&
                      !keys.value(entryGroup(), QStringLiteral("Exec")).isEmpty();
            out << l;
        }
    }
    return out;
}

QStringList flatpakApps(const Paths &paths)
{
    QStringList ids;
    for (const QString &folder :
         {paths.dataHome + QStringLiteral("/flatpak/app"), QStringLiteral("/var/lib/flatpak/app")}) {
        // A folder that cannot be listed adds nothing, so a machine without Flatpak gives an empty
        // list.
        for (const QString &name : FileWalk::names(folder).value_or(QStringList())) {
            if (!name.startsWith(u'.'))
                ids << name;
        }
    }
    ids.removeDuplicates();
    return ids;
}

// Each test can only rule the application out, and a path is returned once all have passed. The
// result may be moved as a whole, so a new case must refuse when it is unsure.
std::optional<QString> ownedAppPath(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths,
                                    quint32 uid)
{
    if (!launcher.shown || launcher.executable.isEmpty())
        return std::nullopt;
    if (QDir::cleanPath(launcher.dataDir) != QDir::cleanPath(paths.dataHome))
        return std::nullopt;
    const QString home = QDir::cleanPath(paths.home);
    const QString exe = launcher.executable;
    // A home of "/" would put the whole system below it, so it is refused like an empty one.
    if (home.isEmpty() || home == u"/" || !underFolder(exe, home) || !ownedBy(exe, uid, false))
        return std::nullopt;
    if (isAppImage(exe))
        return exe;
    const QString root = DesktopApps::rootFor(exe);
    // A root equal to the program means no folder stands for it, and the home folder itself is not
    // strictly below home, so neither is returned.
    if (root == exe || !underFolder(root, home))
        return std::nullopt;
    const QString folderName = QFileInfo(root).fileName();
    if (folderName == u"bin" || folderName == u"sbin" || !ownedBy(root, uid, true))
        return std::nullopt;
    // A folder holding another application's program is not this one's own.
    for (const Launcher &other : all) {
        // Another launcher for the same program does not count against it. With root "/home/u/App"
        // and program "/home/u/App/run", a launcher for "/home/u/App/tools/edit" makes the folder
        // shared and the answer nothing.
        if (other.executable != exe && (other.executable == root || underFolder(other.executable, root)))
            return std::nullopt;
    }
    return root;
}

QStringList namesOf(const Launcher &launcher)
{
    QStringList names;
    const QString file = QFileInfo(launcher.executable).fileName();
    if (file.isEmpty())
        return names;
    names << file;
    // "Foo.AppImage" gives both "Foo.AppImage" and "Foo". The 9 characters cut off are the same
    // count in any letter case.
    if (isAppImage(file))
        names << file.chopped(int(sizeof(".AppImage") - 1));
    return names;
}

QString appPathOf(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths, quint32 uid)
{
    // The fallback is a path for lookup and no proof of ownership; code that moves files needs
    // ownedAppPath() itself.
    if (const auto owned = ownedAppPath(launcher, all, paths, uid))
        return *owned;
    return DesktopApps::rootFor(launcher.executable);
}

QList<LibraryFolder> libraryFolders(const Paths &paths)
{
    // The paths are put together without a look at the disk, so a folder listed here may not
    // exist.
    return {
        {QStringLiteral("Application Support"), paths.dataHome},
        {QStringLiteral("Caches"), paths.cacheHome},
        {QStringLiteral("Preferences"), paths.configHome},
        {QStringLiteral("Containers"), paths.home + QStringLiteral("/.var/app")},
        {QStringLiteral("Logs"), paths.stateHome},
    };
}

} // namespace Platform::InstalledApps
