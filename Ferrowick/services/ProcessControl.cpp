#include "Ferrowick/services/ProcessControl.h"

#include "Core/Text.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/ProcTable.h"
#include "Platform/ProcessSignal.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <thread>

#include <unistd.h>

namespace ProcessControl {

namespace {

// A pid together with the start ticks that make it the chosen process.
struct Chosen {
    qint32 pid = 0;
    quint64 startTicks = 0;
};

QSet<qint32> protectedPids()
{
    QSet<qint32> pids;
    if (const auto manager = Workspace::shared().serviceManagerPid())
        pids.insert(*manager);
    return pids;
}

bool mayBeSignalled(qint32 pid, const QSet<qint32> &protectedSet)
{
    return pid > 1 && pid != qint32(::getpid()) && !protectedSet.contains(pid);
}

// Within a millisecond of the recorded start time counts as the same start.
bool sameStart(Core::Date a, Core::Date b)
{
    return std::fabs(a.timeIntervalSince(b)) < 0.001;
}

bool spared(const Platform::ProcTable::Process &p)
{
    const QSet<QString> &names = sparedNames();
    return names.contains(p.name) || (!p.exePath.isEmpty() && names.contains(Core::Text::lastPathComponent(p.exePath)));
}

// Failures (gone, another user's, taken over) are not reported further; the
// answer only says whether the signal was delivered.
bool send(const Chosen &c, int signal, const QSet<qint32> &protectedSet)
{
    return Platform::ProcessSignal::send(c.pid, c.startTicks, signal, protectedSet).outcome ==
           Platform::ProcessSignal::Outcome::sent;
}

void killSurvivors(const QList<Chosen> &chosen)
{
    const QSet<qint32> protectedSet = protectedPids();
    for (const Chosen &c : chosen) {
        const auto live = Platform::ProcTable::readProcess(c.pid);
        if (!live || live->startTicks != c.startTicks || spared(*live))
            continue;
        send(c, SIGKILL, protectedSet);
    }
}

// Runs `work` once the grace period is over: on a timer of the application
// object, so it ends with the application, or on a plain background thread
// where there is no application object.
void afterGrace(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        std::thread([work = std::move(work)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(graceMilliseconds));
            work();
        }).detach();
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        QTimer::singleShot(graceMilliseconds, Qt::PreciseTimer, app, std::move(work));
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            QTimer::singleShot(graceMilliseconds, Qt::PreciseTimer, QCoreApplication::instance(), work);
        },
        Qt::QueuedConnection);
}

int killChosen(const QList<Chosen> &list, bool force)
{
    const QSet<qint32> protectedSet = protectedPids();
    // A pid listed twice keeps its first record.
    QList<Chosen> chosen;
    QSet<qint32> listed;
    for (const Chosen &c : list) {
        if (mayBeSignalled(c.pid, protectedSet) && !listed.contains(c.pid)) {
            listed.insert(c.pid);
            chosen.append(c);
        }
    }
    if (chosen.isEmpty())
        return 0;
    int delivered = 0;
    if (force) {
        for (const Chosen &c : std::as_const(chosen))
            delivered += send(c, SIGKILL, protectedSet) ? 1 : 0;
        return delivered;
    }
    for (const Chosen &c : std::as_const(chosen))
        delivered += send(c, SIGTERM, protectedSet) ? 1 : 0;
    afterGrace([chosen] { killSurvivors(chosen); });
    return delivered;
}

} // namespace

const QSet<QString> &sparedNames()
{
    static const QSet<QString> names{
        QStringLiteral("postgres"),      QStringLiteral("mysqld"),       QStringLiteral("mariadbd"),
        QStringLiteral("mongod"),        QStringLiteral("redis-server"), QStringLiteral("valkey-server"),
    };
    return names;
}

void quit(const Core::AppGroup &group, bool force)
{
    // The leader must still be the program the group describes.
    const auto leader = Platform::ProcTable::readProcess(group.leaderPID);
    if (!leader || !sameStart(leader->startTime, group.startTime))
        return;

    if (group.bundleID) {
        Workspace &workspace = Workspace::shared();
        const QList<RunningApplication> apps = workspace.runningApplications();
        const RunningApplication *match = nullptr;
        for (const auto &app : apps) {
            if (app.bundleID == group.bundleID && app.pid == group.leaderPID) {
                match = &app;
                break;
            }
        }
        if (!match) {
            for (const auto &app : apps) {
                if (app.pid == group.leaderPID) {
                    match = &app;
                    break;
                }
            }
        }
        if (match) {
            // The leader was just checked against the group: its live ticks
            // are the identity to hold the request to.
            RunningApplication app = *match;
            app.startTicks = leader->startTicks;
            workspace.terminate(app, force);
            return;
        }
    }

    QList<Chosen> chosen;
    for (const qint32 pid : group.pids) {
        if (pid == group.leaderPID) {
            chosen.append({pid, leader->startTicks});
        } else if (pid > 1) {
            if (const auto ticks = Platform::ProcTable::readStartTicks(pid))
                chosen.append({pid, *ticks});
        }
    }
    killChosen(chosen, force);
}

void killTree(const QList<qint32> &pids, bool force)
{
    QList<Chosen> chosen;
    for (const qint32 pid : pids) {
        if (pid <= 1)
            continue;
        // Unreadable ticks: the process is gone, or cannot be told apart
        // from a successor, so it is not signalled.
        if (const auto ticks = Platform::ProcTable::readStartTicks(pid))
            chosen.append({pid, *ticks});
    }
    killChosen(chosen, force);
}

int killTree(const QList<Target> &targets, bool force)
{
    QList<Chosen> chosen;
    for (const Target &t : targets) {
        if (t.pid <= 1)
            continue;
        const auto live = Platform::ProcTable::readProcess(t.pid);
        if (live && sameStart(live->startTime, t.startTime))
            chosen.append({t.pid, live->startTicks});
    }
    return killChosen(chosen, force);
}

} // namespace ProcessControl
