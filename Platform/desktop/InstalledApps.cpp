#include "Platform/desktop/InstalledApps.h"

#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/DesktopEntries.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/KeyFile.h"
#include "Platform/files/MoveRoot.h"
#include "Platform/proc/ProcTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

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

bool atOrUnder(const QString &path, const QString &folder) { return path == folder || underFolder(path, folder); }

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

// Flatpak's and snap's applications, by what their launchers say of them.
void packageOf(const DesktopEntries::File &file, Launcher &l)
{
    const QString flatpak = file.text(QStringLiteral("X-Flatpak"));
    const QString snap = file.text(QStringLiteral("X-SnapInstanceName"));
    const QStringList exec = execOf(file.keys);
    const QString program = exec.isEmpty() ? QString() : exec.first();
    const QString dataDir = QDir::cleanPath(file.dataDir);
    if (!flatpak.isEmpty() || dataDir.endsWith(QStringLiteral("/flatpak/exports/share")) ||
        (QFileInfo(program).fileName() == u"flatpak" && exec.contains(QStringLiteral("run")))) {
        l.packagedBy = QStringLiteral("Flatpak");
        l.packageName = flatpak.isEmpty() ? file.id : flatpak;
    } else if (!snap.isEmpty() || dataDir == u"/var/lib/snapd/desktop" ||
               program.startsWith(QStringLiteral("/snap/"))) {
        l.packagedBy = QStringLiteral("snap");
        // /snap/bin/<snap>[.<app>] or /snap/<snap>/…
        const QStringList parts = program.split(u'/', Qt::SkipEmptyParts);
        const QString fromProgram = parts.size() >= 3 && parts[1] == u"bin" ? parts[2].section(u'.', 0, 0)
                                    : parts.size() >= 2                     ? parts[1]
                                                                            : QString();
        l.packageName = !snap.isEmpty() ? snap : !fromProgram.isEmpty() ? fromProgram : file.id.section(u'_', 0, 0);
    }
}

bool ownedBy(const QString &path, quint32 uid, bool folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != uid)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The path with every link in it resolved; empty when it does not exist.
QString resolved(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    return real ? QFile::decodeName(real.get()) : QString();
}

// A real folder, not a link to one.
bool isFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The programs of every launcher that starts the same program: one
// application, however many launchers it has; each with its links resolved.
QSet<QString> programsOfApp(const Launcher &launcher, const QList<Launcher> &all)
{
    QSet<QString> programs{resolved(launcher.executable)};
    for (const Launcher &l : all) {
        if (l.executable == launcher.executable) {
            for (const QString &p : l.programs)
                programs.insert(resolved(p));
        }
    }
    for (const QString &p : launcher.programs)
        programs.insert(resolved(p));
    programs.remove(QString());
    return programs;
}

// Whether a launcher of another application names a program in the folder.
bool holdsOtherPrograms(const QString &folder, const QSet<QString> &programs, const QList<Launcher> &all)
{
    const auto foreign = [&](const QString &p) {
        const QString real = resolved(p);
        return !real.isEmpty() && !programs.contains(real) && atOrUnder(real, folder);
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

// Whether a folder's name is the application's: its Name or desktop id (or
// the id's last part), ignoring case, punctuation and a version after it.
bool namedFor(const QString &folderName, const Launcher &launcher)
{
    const QString plain = folded(folderName);
    const QString unversioned = folded(withoutVersion(folderName));
    for (const QString &n : {launcher.name, launcher.id, launcher.id.section(u'.', -1)}) {
        const QString f = folded(n);
        if (f.size() >= 2 && (f == plain || f == unversioned))
            return true;
    }
    return false;
}

// The `.mount_*` folder a program lies in, when it does.
std::optional<QString> mountFolderOf(const QString &program)
{
    const QStringList parts = program.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].startsWith(QStringLiteral(".mount_")))
            return u'/' + parts.mid(0, i + 1).join(u'/');
    }
    return std::nullopt;
}

// A folder directly under `base` (a real folder, not a link) named for the
// application and holding its program; nothing otherwise.
std::optional<QString> namedFolderUnder(const QString &base, const QString &program, const Launcher &launcher)
{
    if (!underFolder(program, base) || !isFolder(base))
        return std::nullopt;
    const QStringList parts = program.mid(base.size() + 1).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2 || !namedFor(parts.first(), launcher))
        return std::nullopt;
    return base + u'/' + parts.first();
}

} // namespace

bool isAppImageFile(const QString &path)
{
    // An ELF program that carries the AppImage mark ("AI" and the format,
    // 1 or 2) in the padding of its identification bytes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char head[11] = {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, sizeof head) == sizeof head;
    ::close(fd);
    return read && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[8] == 'A' &&
           head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

std::optional<QString> appImageMountedAt(const QString &mount, quint32 uid, const QString &procRoot)
{
    // A folder merely named like a mount is nothing's.
    if (!isMountPoint(mount))
        return std::nullopt;
    ProcTable::Options options;
    options.procRoot = procRoot;
    options.detailsUid = uid;
    options.environmentKeys = {QStringLiteral("APPIMAGE")};
    options.bootTime = 0; // no start times are needed
    options.wantsArguments = [](qint32, quint64) { return true; };
    for (const ProcTable::Process &p : ProcTable::read(options)) {
        if (p.uid != uid || !underFolder(p.exePath, mount))
            continue;
        const QString image = resolved(p.environment.value(QStringLiteral("APPIMAGE")));
        if (!image.isEmpty() && isAppImageFile(image))
            return image;
    }
    return std::nullopt;
}

namespace {

// A root found for a program that resolves below the real home.
std::optional<QString> ownRoot(const QString &root, const QString &realHome, quint32 uid, bool folder)
{
    if (!underFolder(root, realHome) || !ownedBy(root, uid, folder))
        return std::nullopt;
    return root;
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
        // What Exec= starts; TryExec= only says whether it is there.
        l.executable = DesktopApps::resolveProgram(DesktopApps::launchedProgram({}, execOf(file.keys)), pathDirs);
        l.programs = programsOf(file.keys, pathDirs);
        packageOf(file, l);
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

std::optional<QString> appRoot(const Launcher &launcher, const QList<Launcher> &all, const Paths &paths, quint32 uid,
                               const QString &procRoot)
{
    if (!launcher.packagedBy.isEmpty())
        return std::nullopt;
    // Links first: a program reached through a linked folder lives where the
    // link leads, and only that place is judged.
    const QString program = resolved(launcher.executable);
    const QString realHome = resolved(QDir::cleanPath(paths.home));
    if (program.isEmpty() || realHome.isEmpty() || realHome == u"/")
        return std::nullopt;
    if (isAppImageFile(program))
        return ownRoot(program, realHome, uid, false);
    if (const auto mount = mountFolderOf(program)) {
        const auto image = appImageMountedAt(*mount, uid, procRoot);
        return image ? ownRoot(*image, realHome, uid, false) : std::nullopt;
    }
    for (const QString &base : {realHome + QStringLiteral("/.local/opt"), realHome + QStringLiteral("/Applications")}) {
        const auto folder = namedFolderUnder(base, program, launcher);
        if (!folder)
            continue;
        // Shared with another application: no one's alone.
        if (holdsOtherPrograms(*folder, programsOfApp(launcher, all), all))
            return std::nullopt;
        return ownRoot(*folder, realHome, uid, true);
    }
    return std::nullopt;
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
                                    quint32 uid, const QString &procRoot)
{
    if (!launcher.shown || launcher.executable.isEmpty() || !launcher.packagedBy.isEmpty())
        return std::nullopt;
    if (QDir::cleanPath(launcher.dataDir) != QDir::cleanPath(paths.dataHome))
        return std::nullopt;
    if (const auto root = appRoot(launcher, all, paths, uid, procRoot))
        return root;
    // The program lives among other things: only the launchers go, and only
    // when the program is the user's own.
    const QString program = resolved(launcher.executable);
    const QString realHome = resolved(QDir::cleanPath(paths.home));
    if (program.isEmpty() || realHome.isEmpty() || realHome == u"/" || !ownRoot(program, realHome, uid, false))
        return std::nullopt;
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
