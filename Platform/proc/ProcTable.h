#pragma once

#include "Core/ArgumentArea.h"
#include "Core/Date.h"
#include "Platform/proc/ProcParse.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The process table as procfs shows it. Every read takes its procfs root so
// tests can point it at a hand-written tree. What the text says is parsed in
// ProcParse; what is read when, and what is kept between passes, is decided
// here.
namespace ProcTable {

// Flag of the stat "flags" field that marks a kernel thread.
inline constexpr quint32 kernelThreadFlag = 0x00200000; // PF_KTHREAD

// One process, as read in one pass.
struct Process {
    qint32 pid = 0;
    qint32 ppid = 0;
    quint32 uid = 0;  // effective user id
    char state = '?'; // one-letter state of stat
    QString name;     // comm, at most 16 bytes
    quint32 flags = 0;
    quint64 startTicks = 0;           // clock ticks after boot: the process's identity
    Core::Date startTime;             // boot time + start ticks
    quint64 cpuTimeNs = 0;            // utime + stime
    std::optional<quint64> footprint; // RssAnon + VmSwap, bytes
    QString exePath;                  // empty when unreadable
    QString cgroup;                   // unified hierarchy path ("0::" line)
    // Read only for the processes of `Options::detailsUid`:
    std::optional<QString> cwd;
    Core::ArgumentArea arguments;
    QHash<QString, QString> environment;

    qint32 id() const { return pid; }
    friend bool operator==(const Process &, const Process &) = default;
};

struct Options {
    QString procRoot = QStringLiteral("/proc");
    // Working directory, arguments and environment are read only for this user.
    std::optional<quint32> detailsUid;
    // The environment keeps only these names.
    QSet<QString> environmentKeys;
    // Seconds since 1970 at boot; read from <procRoot>/stat when absent.
    std::optional<qint64> bootTime;
    // Clock ticks per second; sysconf(_SC_CLK_TCK) when absent.
    std::optional<qint64> clockTicks;
    // Asked before the arguments and environment of a detailed process are
    // read (pid, start ticks); false keeps them empty. Lets a caller read them
    // once per process incarnation. A Scanner asks only when it reads a
    // process whole (first seen, young, or after an exec); the passes between
    // leave them empty without asking. Unset reads them always.
    std::function<bool(qint32, quint64)> wantsArguments;
    // A process younger than this is read whole on every pass of a Scanner.
    quint64 youngSeconds = 10;
    // How many files of processes a Scanner may keep open from pass to
    // pass; half of the descriptors this process may hold when absent.
    std::optional<quint32> heldDescriptors;
    // Told of each read of a process's stat (its pid), for the tests that
    // count them.
    std::function<void(qint32)> statRead;
};

// Every process except kernel threads, ascending by pid. A process that
// vanishes while it is read is left out.
QList<Process> read(const Options &options = {});

// Reads the table pass after pass, as `read` does, for a fraction of the
// cost: what cannot change during a process's life (its uid, executable,
// cgroup and name) is read once per incarnation (pid, start ticks and name),
// the memory footprint comes from the small statm file (the swapped bytes of
// status are read again every few passes while swap is in use), and the boot
// time once. A process that has not run since the last pass keeps its
// memory figures and working folder (read again every few passes whatever)
// and its whole stat: its CPU clock, which moves whenever any of its threads
// runs and costs less than the stat, tells. A process younger than
// `Options::youngSeconds` is read whole on every pass: it may still be moved
// into its application's cgroup or drop its privileges.
class Scanner {
public:
    explicit Scanner(Options options = {});
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    QList<Process> read();
    // The same into `rows`, filled again in place when no copy shares it
    // any more: the rows an earlier pass left in it are taken for the same
    // pids, and a value that has not changed is left as it is.
    void read(QList<Process> &rows);
    // One live process, read whole.
    std::optional<Process> readOne(qint32 pid);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// btime of <procRoot>/stat.
std::optional<qint64> readBootTime(const QString &procRoot = QStringLiteral("/proc"));

// The start ticks of one live process; nothing when it is gone.
std::optional<quint64> readStartTicks(qint32 pid, const QString &procRoot = QStringLiteral("/proc"));

// One live process read the way `read` reads each of them; nothing when it
// is gone, unreadable or a kernel thread.
std::optional<Process> readProcess(qint32 pid, const Options &options = {});

} // namespace ProcTable
} // namespace Platform
