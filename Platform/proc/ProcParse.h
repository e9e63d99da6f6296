#pragma once

#include "Core/ArgumentArea.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Platform::ProcTable {

// The pure half of the process table: procfs text in, values out. No file
// is opened here; the Scanner decides what is read when.

// The fields of one stat line that matter here.
struct Stat {
    QByteArray comm;
    char state = '?';
    qint32 ppid = 0;
    quint32 flags = 0;
    quint64 utime = 0;
    quint64 stime = 0;
    quint64 startTicks = 0;
    quint64 faults = 0; // minor plus major page faults so far
    quint32 threads = 0;
    friend bool operator==(const Stat &, const Stat &) = default;
};

// Parses "<pid> (<comm>) <state> <ppid> …". The name ends at the last ")",
// so names holding spaces or parentheses read right. Malformed → nothing.
std::optional<Stat> parseStat(QByteArrayView text);

// The lines of a process's status file that matter here.
struct Status {
    std::optional<qint32> tgid; // the process a thread belongs to
    std::optional<quint32> uid; // the effective one
    std::optional<quint64> rssAnon;
    std::optional<quint64> vmSwap;
    friend bool operator==(const Status &, const Status &) = default;
};
Status parseStatus(QByteArrayView text);

// The unified hierarchy's path (the "0::" line) of a cgroup file; empty
// without one.
QString parseCgroup(QByteArrayView text);

// Anonymous pages from statm ("size resident shared …"): resident minus
// shared, the counter status calls RssAnon. Malformed → nothing.
std::optional<quint64> parseAnonymousPages(QByteArrayView statm);

// The executable's path from its link, without the " (deleted)" the kernel
// adds once the file is gone.
QString parseExeLink(QByteArray link);

// A cmdline area as it is kept. An empty argument inside the vector is kept;
// the run of NUL bytes after the last argument adds nothing.
Core::ArgumentArea parseArguments(QByteArrayView area);

// The values of `keys` in an environ area ("NAME=value" strings split at NUL;
// the value is everything after the first "="; a later name wins).
QHash<QString, QString> parseEnvironment(QByteArrayView area, const QSet<QString> &keys);
// The same with the names already encoded (a pass reads many areas).
QHash<QString, QString> parseEnvironmentEncoded(QByteArrayView area, const QList<QByteArray> &keys);

// btime of the system-wide stat file.
std::optional<qint64> parseBootTime(QByteArrayView stat);

// The last field of loadavg ("0.25 1.20 1.51 2/161 12211"): the last pid
// handed out, as text.
std::optional<QByteArray> parseLastPid(QByteArrayView loadavg);

// Whether meminfo shows swap in use (SwapTotal above SwapFree); nothing
// without both lines.
std::optional<bool> parseSwapInUse(QByteArrayView meminfo);

// A pid from a name of the proc folder; nothing for the other entries.
std::optional<qint32> parsePidName(const char *name);

} // namespace Platform::ProcTable
