#pragma once

#include "Platform/base/UniqueFd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace Platform {

// Holds every process of one project run together, so that the run can be
// seen to last while any of them lives and can be ended whole, whatever its
// processes did to leave the shell: background, double fork, a session of
// their own. The places, best first:
//  - userScope: a transient scope of the user's service manager (D-Bus on the
//    session bus), whose cgroup the user may write;
//  - childCgroup: a cgroup made below our own in the unified hierarchy;
//  - processGroup: the run's process group, with this process as the child
//    subreaper so orphans come to us instead of init, and a marker in the
//    environment that names the run of an orphan that left the group.
// Processes are signalled only through pidfds: in a cgroup, a pinned pid
// that is still in the run's cgroup is the run's (only a member can fork into
// it); in a process group, a process is the run's by the run's own evidence:
// a child of a member and no older than it, an orphan that came to us with
// the run's marker, or a process in the group while the leader (our child,
// which its owner keeps unreaped until the run is over) still holds the
// group's number. A number alone is no evidence: once the leader is reaped,
// the kernel may give it to a stranger's group. Each member is pinned when
// first seen and checked against its start ticks then. A run found empty is
// over for good: nothing that appears later in its place is acted on.
class RunContainment {
public:
    enum class Kind { userScope, childCgroup, processGroup };

    struct Options {
        // Tried in this order; processGroup always works and ends the list.
        QList<Kind> kinds{Kind::userScope, Kind::childCgroup, Kind::processGroup};
        QString procRoot = QStringLiteral("/proc");
    };

    // The variable that names the run in its processes' environment.
    static QString markerName() { return QStringLiteral("FERROWICK_RUN"); }

    // A containment for one run; `marker` is the value the run's environment
    // carries under markerName().
    RunContainment(Options options, QString marker);
    ~RunContainment(); // removes the run's cgroup when it is empty
    RunContainment(const RunContainment &) = delete;
    RunContainment &operator=(const RunContainment &) = delete;

    // Puts `pid`, our child waiting before its exec, into the first place of
    // the options that takes it; the run's process group is its own pid.
    void place(qint32 pid);
    Kind kind() const { return kind_; }

    // A process of the run is still alive (zombies excluded: the orphans the
    // run left with us are the child reaper's to wait for).
    bool holdsProcesses();
    // The run's living processes.
    QList<qint32> processes();
    // A descriptor that becomes ready (POLLPRI) when the cgroup empties or
    // fills; -1 where the only way to know is to look again.
    int watchFd() const { return events_.get(); }

    // SIGTERM to every process of the run.
    void terminate();
    // SIGKILL to every process of the run (cgroup.kill where the kernel has it).
    void kill();

private:
    struct Member {
        std::shared_ptr<UniqueFd> pidFd;
        quint64 startTicks = 0;
    };
    bool placeInScope(qint32 pid);
    bool placeInCgroup(qint32 pid);
    void placeInGroup(qint32 pid);
    QList<qint32> cgroupProcesses() const;
    void signalCgroup(int signal);
    bool leaderHeld() const;
    void scanGroup();

    Options options_;
    QString marker_;
    Kind kind_ = Kind::processGroup;
    qint32 leader_ = 0;
    quint64 leaderTicks_ = 0;
    QString cgroupDir_;  // file-system path of the run's cgroup
    QString cgroupPath_; // the same as /proc/<pid>/cgroup names it
    bool ownCgroup_ = false;
    UniqueFd leaderFd_;
    bool over_ = false;  // the run had no process left, and can have none again
    int emptyLooks_ = 0; // looks in a row at the process group that found no member
    UniqueFd events_;
    std::mutex mutex_;
    QHash<qint32, Member> members_;
};

} // namespace Platform
