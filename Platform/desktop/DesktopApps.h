#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Installed and running desktop applications: Linux's stand-in for
// application bundles. An application's "root" plays the part of a bundle
// path, so grouping and the orphan rules treat desktop applications the way
// they treat bundles.
namespace Platform::DesktopApps {

struct Entry {
    QString id;         // desktop-file id without ".desktop"
    QString name;       // Name=
    QString icon;       // Icon=
    QStringList exec;   // Exec= split into arguments, field codes removed
    QString executable; // the resolved program of TryExec= or Exec=
    QString root;       // see rootFor()
    QString file;       // the desktop file it was read from, when known
};

// The words of an Exec= value with its field codes dropped, read leniently to
// recognise the program (DesktopExec::lenientWords); a launch parses the
// line strictly instead.
QStringList splitExec(const QString &exec);

// The program an entry starts: TryExec= when given, else the program of
// Exec= (past "env VAR=value …").
QString launchedProgram(const QString &tryExec, const QStringList &exec);

// An absolute program path as it is, a bare name looked up in `pathDirs`;
// empty when nothing executable is found or the name is a relative path.
QString resolveProgram(const QString &program, const QStringList &pathDirs);

// Parses one .desktop file's text; nothing for a hidden, non-application or
// malformed entry. `pathDirs` resolves a bare program name.
std::optional<Entry> parseEntry(const QString &id, const QByteArray &text, const QStringList &pathDirs);

// The folder that stands for an application: its program's own folder, unless
// that is a shared bin folder (then the program itself); Flatpak, snap and
// AppImage mounts are roots of their own.
QString rootFor(const QString &executable);

// Every installed application from `<dir>/applications` of each data folder,
// earlier folders winning for the same id (the user's own folder first).
class Index {
public:
    static Index load(const QStringList &dataDirsInPriorityOrder, const QStringList &pathDirs);
    // The applications installed for this user (the folders and PATH of our
    // environment), read on first use and shared from then on; any thread.
    static const Index &installed();
    static Index fromEntries(const QList<Entry> &entries);

    const Entry *byId(const QString &id) const;
    const Entry *byExecutable(const QString &executable) const;
    // The root that holds `path` (the root itself or anything below it).
    std::optional<QString> rootContaining(const QString &path) const;
    const QList<Entry> &entries() const { return entries_; }

private:
    QList<Entry> entries_;
    QHash<QString, qsizetype> byId_;
    QHash<QString, qsizetype> byExecutable_;
    QStringList rootsLongestFirst_;
};

// A systemd desktop-application unit parsed from a cgroup path:
// app-[<launcher>-]<appid>-<n>.scope or app-[<launcher>-]<appid>@<n>.service.
struct AppUnit {
    QString unit;
    QString appId;
};
std::optional<AppUnit> parseAppUnit(const QString &cgroupPath, const Index *index = nullptr);

struct ProcessInfo {
    qint32 pid = 0;
    quint64 startTicks = 0;
    QString executable;
    QString cgroup;
    friend bool operator==(const ProcessInfo &, const ProcessInfo &) = default;
};

struct RunningApp {
    qint32 pid = 0;
    QString bundleID;
    QString name;
    QString bundlePath;
    QString icon;
    friend bool operator==(const RunningApp &, const RunningApp &) = default;
};

// parseAppUnit's answers for the cgroup paths of the last table, so a table
// that changed is not parsed again whole: its processes share a few hundred
// paths, and most of them stay from one table to the next. The answers hold
// for the one index they were asked with.
class UnitMemo {
public:
    std::optional<AppUnit> unitOf(const QString &cgroupPath, const Index &index);
    // Forgets the paths not asked for since the last call.
    void forgetUnasked();

private:
    struct Known {
        std::optional<AppUnit> unit;
        quint64 round = 0; // the table that last held the path
    };
    QHash<QString, Known> known_;
    quint64 round_ = 1;
};

// The running applications: one per desktop-app unit (its earliest-started
// process leads), and otherwise each process whose program is an installed
// entry's program. Sorted by pid. `units`, when given, must have been used
// with this index only; it is left holding this table's paths.
QList<RunningApp> runningApps(const QList<ProcessInfo> &processes, const Index &index, UnitMemo *units = nullptr);

} // namespace Platform::DesktopApps
