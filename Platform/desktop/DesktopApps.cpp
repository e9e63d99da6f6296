/*
 * Turns desktop entries into an index of installed applications and recognises running processes
 * with it. Building the index resolves each entry's program to a path, derives a root from that
 * path, and maps ids and programs to positions in one entry list. Process matching tries the
 * cgroup's unit name first, optionally through a memo that carries answers from one process table
 * to the next, and falls back to the program path for processes outside such a unit. An entry
 * whose program cannot be resolved stays reachable by id alone.
 */
#include "Platform/desktop/DesktopApps.h"

#include "Platform/desktop/DesktopEntries.h"
#include "Platform/desktop/DesktopExec.h"
#include "Platform/files/KeyFile.h"
#include "Platform/files/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace Platform::DesktopApps {

namespace {

bool isSharedBinFolder(const QString &folder)
{
    static const QStringList shared = {
        QStringLiteral("/usr/bin"),        QStringLiteral("/bin"),
        QStringLiteral("/usr/local/bin"),  QStringLiteral("/usr/games"),
        QStringLiteral("/usr/sbin"),       QStringLiteral("/sbin"),
        QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/games"),
    };
    return shared.contains(folder);
}

// Programs that run something else: a process running one is not the
// application whose entry happens to start it.
bool isLauncherProgram(const QString &executable)
{
    static const QStringList names = {
        QStringLiteral("env"),     QStringLiteral("sh"),   QStringLiteral("bash"),     QStringLiteral("dash"),
        QStringLiteral("zsh"),     QStringLiteral("perl"), QStringLiteral("ruby"),     QStringLiteral("node"),
        QStringLiteral("java"),    QStringLiteral("gjs"),  QStringLiteral("mono"),     QStringLiteral("wine"),
        QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("xdg-open"), QStringLiteral("pkexec"),
    };
    const QString name = QFileInfo(executable).fileName();
    // The prefix also covers versioned names such as python3.12.
    return names.contains(name) || name.startsWith(QStringLiteral("python"));
}

} // namespace

QString resolveProgram(const QString &program, const QStringList &pathDirs)
{
    if (program.isEmpty())
        return {};
    if (program.startsWith(u'/'))
        return QDir::cleanPath(program);
    if (program.contains(u'/'))
        return {};
    // The first folder with a match wins, as in a shell's PATH search. cleanPath only tidies the
    // text, so a symbolic link is returned as itself and not as its target.
    for (const QString &dir : pathDirs) {
        const QString candidate = dir + u'/' + program;
        QFileInfo fi(candidate);
        if (fi.isFile() && fi.isExecutable())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString launchedProgram(const QString &tryExec, const QStringList &exec)
{
    if (!tryExec.isEmpty())
        return tryExec;
    // "env VAR=value program …" launches program.
    qsizetype i = 0;
    if (!exec.isEmpty() && QFileInfo(exec[0]).fileName() == u"env") {
        i = 1;
        // For "env LANG=C foo" i moves from 1 to 2 and foo is the program.
        while (i < exec.size() && exec[i].contains(u'=') && !exec[i].startsWith(u'-'))
            ++i;
    }
    return i < exec.size() ? exec[i] : QString();
}

QStringList splitExec(const QString &exec) { return DesktopExec::lenientWords(exec); }

namespace {

std::optional<Entry> entryOf(const DesktopEntries::File &file, const QStringList &pathDirs)
{
    if (!file.shownApplication())
        return std::nullopt;
    Entry e;
    e.id = file.id;
    e.name = file.text(QStringLiteral("Name"));
    e.icon = file.text(QStringLiteral("Icon"));
    e.exec = splitExec(file.value(QStringLiteral("Exec")));
    if (e.name.isEmpty() || e.exec.isEmpty())
        return std::nullopt;
    // Both steps pass an empty string through: a program that is not found leaves executable and
    // root empty, and the entry is still kept.
    e.executable = resolveProgram(launchedProgram(file.text(QStringLiteral("TryExec")), e.exec), pathDirs);
    e.root = rootFor(e.executable);
    e.file = file.path;
    return e;
}

} // namespace

std::optional<Entry> parseEntry(const QString &id, const QByteArray &text, const QStringList &pathDirs)
{
    return entryOf(DesktopEntries::File{id, {}, {}, KeyFile::parse(text)}, pathDirs);
}

QString rootFor(const QString &executable)
{
    if (executable.isEmpty())
        return {};
    const QStringList parts = executable.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts[0] == u"app")
        return QStringLiteral("/app");
    // /snap/foo/12/bin/foo gives /snap/foo, so the root stays the same when the revision number
    // changes.
    if (parts.size() >= 3 && parts[0] == u"snap")
        return QStringLiteral("/snap/") + parts[1];
    // Stops before the last part, because the mount must be a folder above the program:
    // /tmp/.mount_abc/usr/bin/foo gives /tmp/.mount_abc.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].startsWith(QStringLiteral(".mount_")))
            return u'/' + parts.mid(0, i + 1).join(u'/');
    }
    // /opt/foo/foo gives /opt/foo, but /usr/bin/foo stands for itself, since /usr/bin as a root
    // would claim every other program there.
    const QString folder = QFileInfo(executable).path();
    if (isSharedBinFolder(folder))
        return executable;
    return folder;
}

Index Index::load(const QStringList &dataDirsInPriorityOrder, const QStringList &pathDirs)
{
    QList<Entry> entries;
    for (const DesktopEntries::File &file : DesktopEntries::read(dataDirsInPriorityOrder)) {
        if (auto e = entryOf(file, pathDirs))
            entries << *e;
    }
    return fromEntries(entries);
}

const Index &Index::installed()
{
    // The language runs this initialiser once, even when threads race to it. Desktop files changed
    // afterwards do not reach this index.
    static const Index index = [] {
        const Paths paths = Paths::fromEnvironment();
        return load(paths.dataDirsInPriorityOrder(), paths.executableDirs);
    }();
    return index;
}

Index Index::fromEntries(const QList<Entry> &entries)
{
    Index index;
    index.entries_ = entries;
    QSet<QString> roots;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        index.byId_.insert(entries[i].id, i);
        const Entry &e = entries[i];
        // When several entries start the same program the first in the list keeps it, so the order
        // of the entries matters here.
        if (!e.executable.isEmpty() && !isLauncherProgram(e.executable) && !index.byExecutable_.contains(e.executable))
            index.byExecutable_.insert(e.executable, i);
        if (!entries[i].root.isEmpty())
            roots.insert(entries[i].root);
    }
    index.rootsLongestFirst_ = QStringList(roots.begin(), roots.end());
    // Longest first lets a nested root such as /opt/foo/bar be found before /opt/foo. Equal
    // lengths sort by text, because the set's own order is not stable.
    std::sort(index.rootsLongestFirst_.begin(), index.rootsLongestFirst_.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    return index;
}

// The pointer leads into this index's own list: it must not outlive the index. The same holds for
// byExecutable.
const Entry *Index::byId(const QString &id) const
{
    const auto it = byId_.constFind(id);
    return it == byId_.cend() ? nullptr : &entries_[*it];
}

const Entry *Index::byExecutable(const QString &executable) const
{
    const auto it = byExecutable_.constFind(executable);
    return it == byExecutable_.cend() ? nullptr : &entries_[*it];
}

std::optional<QString> Index::rootContaining(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    for (const QString &root : rootsLongestFirst_) {
        // The slash test keeps /opt/foo from claiming /opt/foobar.
        if (path == root || (path.startsWith(root) && path.size() > root.size() && path[root.size()] == u'/'))
            return root;
    }
    return std::nullopt;
}

std::optional<AppUnit> parseAppUnit(const QString &cgroupPath, const Index *index)
{
    const QString unit = cgroupPath.section(u'/', -1);
    QString body;
    if (unit.startsWith(QStringLiteral("app-")) && unit.endsWith(QStringLiteral(".scope"))) {
        // Cuts "app-" (4) and ".scope" (6): app-gnome-org.foo.Bar-1234.scope leaves
        // gnome-org.foo.Bar-1234, and the last dash then parts off 1234. A scope without that
        // number is not accepted.
        body = unit.mid(4, unit.size() - 4 - 6);
        const auto dash = body.lastIndexOf(u'-');
        if (dash <= 0)
            return std::nullopt;
        body = body.left(dash); // the instance number
    } else if (unit.startsWith(QStringLiteral("app-")) && unit.endsWith(QStringLiteral(".service"))) {
        body = unit.mid(4, unit.size() - 4 - 8);
        // Unlike a scope's number, the "@" part may be missing; the whole body is then used.
        const auto at = body.indexOf(u'@');
        if (at == 0)
            return std::nullopt;
        if (at > 0)
            body = body.left(at);
    } else {
        return std::nullopt;
    }
    if (body.isEmpty())
        return std::nullopt;
    const auto unescape = [](QString s) { return s.replace(QStringLiteral("\\x2d"), QStringLiteral("-")); };
    // Launchers escape "-" inside the id, so an unescaped "-" separates the
    // launcher from the id. Some do not escape; then a known id decides.
    const QString whole = unescape(body);
    // Searched in the still escaped body, so that an escaped dash is not taken for the separator:
    // gnome-my\x2dapp splits into gnome and my-app.
    const auto firstDash = body.indexOf(u'-');
    const QString withoutLauncher = firstDash > 0 ? unescape(body.mid(firstDash + 1)) : QString();
    if (index) {
        if (index->byId(whole))
            return AppUnit{unit, whole};
        if (!withoutLauncher.isEmpty() && index->byId(withoutLauncher))
            return AppUnit{unit, withoutLauncher};
    }
    // Without a known id the text after the first dash is taken as the id, so an unescaped my-app
    // would come out as app.
    return AppUnit{unit, firstDash > 0 ? withoutLauncher : whole};
}

// Paths that name no unit are remembered too, so they are not parsed again either. Asking for a
// path marks it with the current round, which keeps it through the next sweep.
std::optional<AppUnit> UnitMemo::unitOf(const QString &cgroupPath, const Index &index)
{
    auto it = known_.find(cgroupPath);
    if (it == known_.end())
        it = known_.insert(cgroupPath, Known{parseAppUnit(cgroupPath, &index), round_});
    else
        it->round = round_;
    return it->unit;
}

void UnitMemo::forgetUnasked()
{
    // The sweep must come before the round advances; the other way round, no entry would match and
    // the memo would be emptied each time.
    known_.removeIf([this](const QHash<QString, Known>::iterator &it) { return it->round != round_; });
    ++round_;
}

QList<RunningApp> runningApps(const QList<ProcessInfo> &processes, const Index &index, UnitMemo *units)
{
    struct Leader {
        const ProcessInfo *process = nullptr;
        QString appId;
    };
    // Holds pointers into `processes`, which stay valid because the list is not changed during the
    // call.
    QHash<QString, Leader> byUnit;
    QList<RunningApp> result;
    QSet<qint32> leaders;
    // Each cgroup is parsed once: the second loop only asks whether it named a unit.
    QList<bool> inUnit(processes.size(), false);
    for (qsizetype i = 0; i < processes.size(); ++i) {
        const ProcessInfo &p = processes[i];
        if (auto unit = units ? units->unitOf(p.cgroup, index) : parseAppUnit(p.cgroup, &index)) {
            // Marked for every member and not just the leader, so the second loop does not list a
            // unit's helper processes as applications of their own.
            inUnit[i] = true;
            Leader &l = byUnit[unit->unit];
            // The lower pid breaks a tie in start time, so the leader does not depend on the order
            // of the table.
            if (!l.process || p.startTicks < l.process->startTicks ||
                (p.startTicks == l.process->startTicks && p.pid < l.process->pid)) {
                l.process = &p;
                l.appId = unit->appId;
            }
        }
    }
    for (const Leader &l : std::as_const(byUnit)) {
        RunningApp app;
        app.pid = l.process->pid;
        app.bundleID = l.appId;
        if (const Entry *e = index.byId(l.appId)) {
            app.name = e->name;
            app.bundlePath = e->root;
            app.icon = e->icon;
        } else {
            // With no installed entry the last dotted part serves as the name, org.foo.Bar giving
            // Bar, and the icon stays empty.
            app.name = l.appId.section(u'.', -1);
            app.bundlePath = rootFor(l.process->executable);
        }
        leaders.insert(app.pid);
        result << app;
    }
    for (qsizetype i = 0; i < processes.size(); ++i) {
        const ProcessInfo &p = processes[i];
        if (inUnit[i] || leaders.contains(p.pid))
            continue;
        const Entry *e = index.byExecutable(p.executable);
        if (!e)
            continue;
        result << RunningApp{p.pid, e->id, e->name, e->root, e->icon};
    }
    // The units came out of a hash in no fixed order; sorting makes equal tables give equal lists.
    std::sort(result.begin(), result.end(), [](const RunningApp &a, const RunningApp &b) { return a.pid < b.pid; });
    // Only now has the whole table been asked for, so what is dropped is what this table no longer
    // holds.
    if (units)
        units->forgetUnasked();
    return result;
}

} // namespace Platform::DesktopApps
