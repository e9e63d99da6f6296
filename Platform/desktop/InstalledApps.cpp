#include "Platform/desktop/InstalledApps.h"

#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/DesktopEntries.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/KeyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace Platform::InstalledApps {

namespace {

const QString &entryGroup()
{
    static const QString g = QStringLiteral("Desktop Entry");
    return g;
}

bool underFolder(const QString &path, const QString &folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path[folder.size()] == u'/';
}

bool isAppImage(const QString &path) { return path.endsWith(QStringLiteral(".appimage"), Qt::CaseInsensitive); }

QString tryExecOf(const KeyFile &file)
{
    return KeyFile::unescaped(file.value(entryGroup(), QStringLiteral("TryExec")));
}

QStringList execOf(const KeyFile &file)
{
    return DesktopApps::splitExec(file.value(entryGroup(), QStringLiteral("Exec")));
}

// The programs a launcher names: TryExec= and the program of Exec= (past an
// "env" prefix), resolved.
QStringList programsOf(const KeyFile &file, const QStringList &pathDirs)
{
    QStringList programs;
    for (const QString &p : {DesktopApps::resolveProgram(tryExecOf(file), pathDirs),
                             DesktopApps::resolveProgram(DesktopApps::launchedProgram({}, execOf(file)), pathDirs)}) {
        if (!p.isEmpty() && !programs.contains(p))
            programs << p;
    }
    return programs;
}

bool ownedBy(const QString &path, quint32 uid, bool folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != uid)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

bool atOrUnder(const QString &path, const QString &folder) { return path == folder || underFolder(path, folder); }

// Flatpak's, snap's and an AppImage mount's roots, as the process index
// knows them.
std::optional<QString> packagedRoot(const QString &exe)
{
    const QString root = DesktopApps::rootFor(exe);
    if (root == u"/app" || root.startsWith(QStringLiteral("/snap/")) ||
        QFileInfo(root).fileName().startsWith(QStringLiteral(".mount_")))
        return root;
    return std::nullopt;
}

// The programs of every launcher that starts the same program: one
// application, however many launchers it has.
QSet<QString> programsOfApp(const Launcher &launcher, const QList<Launcher> &all)
{
    QSet<QString> programs{launcher.executable};
    for (const QString &p : launcher.programs)
        programs.insert(p);
    for (const Launcher &l : all) {
        if (l.executable == launcher.executable) {
            for (const QString &p : l.programs)
                programs.insert(p);
        }
    }
    return programs;
}

// Whether a launcher of another application names a program in the folder.
bool holdsOtherPrograms(const QString &folder, const QSet<QString> &programs, const QList<Launcher> &all)
{
    const auto foreign = [&](const QString &p) {
        return !p.isEmpty() && !programs.contains(p) && atOrUnder(p, folder);
    };
    for (const Launcher &l : all) {
        if (foreign(l.executable) || std::any_of(l.programs.cbegin(), l.programs.cend(), foreign))
            return true;
    }
    return false;
}

// Letters and digits only, lower-cased: "Sketch Pro" and "sketch_pro" agree.
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

// A folder name without a version after it: "sketch-2.1" is "sketch".
QString withoutVersion(const QString &name)
{
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        const bool separator = name[i] == u'-' || name[i] == u'_' || name[i] == u' ' || name[i] == u'.';
        const qsizetype digit = name[i + 1] == u'v' || name[i + 1] == u'V' ? i + 2 : i + 1;
        if (separator && digit < name.size() && name[digit].isDigit())
            return name.left(i);
    }
    return name;
}

bool namedFor(const QString &folderName, const Launcher &launcher)
{
    QStringList names{launcher.name, launcher.id, launcher.id.section(u'.', -1),
                      QFileInfo(launcher.executable).completeBaseName()};
    const QString plain = folded(folderName);
    const QString unversioned = folded(withoutVersion(folderName));
    for (const QString &n : names) {
        const QString f = folded(n);
        if (f.size() >= 2 && (f == plain || f == unversioned))
            return true;
    }
    return false;
}

// The outermost folder named for the application between `base` and its
// program.
std::optional<QString> namedFolder(const QString &exe, const QString &base, const Launcher &launcher)
{
    const QStringList parts = exe.mid(base.size() + 1).split(u'/', Qt::SkipEmptyParts);
    QString folder = base;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += u'/' + parts[i];
        if (namedFor(parts[i], launcher))
            return folder;
    }
    return std::nullopt;
}

// Folders that hold more than any one application ever could.
bool mayBeRoot(const QString &folder, const Paths &paths)
{
    const QString home = QDir::cleanPath(paths.home);
    const QString parent = QFileInfo(folder).path();
    if (home.isEmpty() || home == u"/" || folder == u"/" || parent == u"/" || parent == home)
        return false;
    const QString name = QFileInfo(folder).fileName();
    if (name == u"bin" || name == u"sbin" || name == u"libexec")
        return false;
    // The shared folders and everything above them.
    for (const QString &shared :
         {home, QDir::cleanPath(paths.dataHome), QDir::cleanPath(paths.configHome), QDir::cleanPath(paths.cacheHome),
          QDir::cleanPath(paths.stateHome), home + QStringLiteral("/.local"), home + QStringLiteral("/.local/opt"),
          home + QStringLiteral("/Applications"), QStringLiteral("/opt"), QStringLiteral("/usr/lib"),
          QStringLiteral("/usr/local/lib"), QStringLiteral("/usr/share")}) {
        if (atOrUnder(shared, folder))
            return false;
    }
    return true;
}

// What a project keeps at its top: a version-control folder or a build file.
bool isProjectTop(const QString &folder)
{
    static const QStringList markers{
        QStringLiteral(".git"),           QStringLiteral(".hg"),
        QStringLiteral(".svn"),           QStringLiteral(".bzr"),
        QStringLiteral("package.json"),   QStringLiteral("CMakeLists.txt"),
        QStringLiteral("Makefile"),       QStringLiteral("meson.build"),
        QStringLiteral("Cargo.toml"),     QStringLiteral("go.mod"),
        QStringLiteral("pyproject.toml"), QStringLiteral("setup.py"),
        QStringLiteral("build.gradle"),   QStringLiteral("pom.xml"),
        QStringLiteral("Gemfile"),        QStringLiteral("composer.json"),
    };
    for (const QString &m : markers) {
        if (FileWalk::exists(folder + u'/' + m))
            return true;
    }
    return false;
}

// Whether the folder or one above it (below the home folder) is a project's.
bool insideProject(const QString &folder, const QString &home)
{
    for (QString f = folder; f.size() > 1 && f != home; f = QFileInfo(f).path()) {
        if (isProjectTop(f))
            return true;
    }
    return false;
}

// A look into a folder that an application's own would never need more of.
constexpr int kMaxEntries = 20000;
constexpr int kMaxDepth = 24;

// Whether every program (an executable regular file) below the open folder
// is one of `programs`. Links are not followed; they move as links. A FIFO,
// socket or device, a folder that cannot be read, or a tree larger than an
// application's all answer no.
bool onlyProgramsIn(int fd, const QString &path, const QSet<QString> &programs, int depth, int &budget)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        if (--budget < 0 || !FileWalk::representable(raw)) {
            ok = false;
            break;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        const QString child = path + u'/' + QFile::decodeName(raw);
        if (S_ISLNK(st.st_mode))
            continue;
        if (S_ISREG(st.st_mode)) {
            ok = !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) || programs.contains(child);
        } else if (S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            const int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = sub >= 0 && onlyProgramsIn(sub, child, programs, depth + 1, budget);
        } else {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

bool holdsOnly(const QString &folder, const QSet<QString> &programs)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int budget = kMaxEntries;
    return onlyProgramsIn(fd, folder, programs, 0, budget);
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
        if (!dirs.contains(e))
            dirs << e;
    }
    dirs.removeDuplicates();
    return dirs;
}

QList<Launcher> launchers(const QStringList &dataDirs, const QStringList &pathDirs)
{
    QList<Launcher> out;
    for (const DesktopEntries::File &file : DesktopEntries::read(dataDirs)) {
        Launcher l;
        l.id = file.id;
        l.file = file.path;
        l.dataDir = file.dataDir;
        l.name = file.text(QStringLiteral("Name"));
        l.version = file.text(QStringLiteral("X-AppImage-Version"));
        l.executable = DesktopApps::resolveProgram(
            DesktopApps::launchedProgram(tryExecOf(file.keys), execOf(file.keys)), pathDirs);
        l.programs = programsOf(file.keys, pathDirs);
        l.shown = file.shownApplication() && !l.name.isEmpty() && !file.value(QStringLiteral("Exec")).isEmpty();
        out << l;
    }
    return out;
}

QStringList flatpakApps(const Paths &paths)
{
    QStringList ids;
    for (const QString &folder :
         {paths.dataHome + QStringLiteral("/flatpak/app"), QStringLiteral("/var/lib/flatpak/app")}) {
        for (const QString &name : FileWalk::names(folder).value_or(QStringList())) {
            if (!name.startsWith(u'.'))
                ids << name;
        }
    }
    ids.removeDuplicates();
    return ids;
}

std::optional<QString> appRoot(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths)
{
    const QString exe = launcher.executable;
    if (exe.isEmpty() || !exe.startsWith(u'/'))
        return std::nullopt;
    if (isAppImage(exe))
        return exe;
    if (const auto packaged = packagedRoot(exe))
        return packaged;
    const QString home = QDir::cleanPath(paths.home);
    const QSet<QString> programs = programsOfApp(launcher, all);
    for (const QString &base :
         {QStringLiteral("/opt"), home + QStringLiteral("/.local/opt"), home + QStringLiteral("/Applications")}) {
        if (!underFolder(exe, base) || (base != u"/opt" && (home.isEmpty() || home == u"/")))
            continue;
        if (const auto named = namedFolder(exe, base, launcher))
            return holdsOtherPrograms(*named, programs, all) ? std::nullopt : named;
    }
    const QString folder = QFileInfo(exe).path();
    if (!mayBeRoot(folder, paths) || holdsOtherPrograms(folder, programs, all) || insideProject(folder, home))
        return std::nullopt;
    if (!holdsOnly(folder, programs))
        return std::nullopt;
    return folder;
}

QString firstLauncherOf(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths)
{
    const QString dataHome = QDir::cleanPath(paths.dataHome);
    for (const Launcher &l : all) {
        if (l.shown && l.executable == launcher.executable && QDir::cleanPath(l.dataDir) == dataHome)
            return l.file;
    }
    return launcher.file;
}

std::optional<QString> ownedAppPath(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths,
                                    quint32 uid)
{
    if (!launcher.shown || launcher.executable.isEmpty())
        return std::nullopt;
    if (QDir::cleanPath(launcher.dataDir) != QDir::cleanPath(paths.dataHome))
        return std::nullopt;
    const QString home = QDir::cleanPath(paths.home);
    const QString exe = launcher.executable;
    if (home.isEmpty() || home == u"/" || !underFolder(exe, home) || !ownedBy(exe, uid, false))
        return std::nullopt;
    if (const auto root = appRoot(launcher, all, paths)) {
        if (*root == exe || (underFolder(*root, home) && ownedBy(*root, uid, true)))
            return root;
    }
    // The program lives among other things: only the launchers go.
    return firstLauncherOf(launcher, all, paths);
}

QStringList namesOf(const Launcher &launcher)
{
    QStringList names;
    const QString file = QFileInfo(launcher.executable).fileName();
    if (file.isEmpty())
        return names;
    names << file;
    if (isAppImage(file))
        names << file.chopped(int(sizeof(".AppImage") - 1));
    return names;
}

QList<LibraryFolder> libraryFolders(const Paths &paths)
{
    return {
        {QStringLiteral("Application Support"), paths.dataHome},
        {QStringLiteral("Caches"), paths.cacheHome},
        {QStringLiteral("Preferences"), paths.configHome},
        {QStringLiteral("Containers"), paths.home + QStringLiteral("/.var/app")},
        {QStringLiteral("Logs"), paths.stateHome},
    };
}

} // namespace Platform::InstalledApps
