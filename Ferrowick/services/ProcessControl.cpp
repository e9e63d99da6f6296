#include "Ferrowick/services/ProcessControl.h"

#include "Core/Text.h"
#include "Ferrowick/engine/Workspace.h"
#include "Platform/proc/ProcTable.h"
#include "Platform/proc/ProcessSignal.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ProcessControl {

namespace {

using Platform::ProcessSignal::Pinned;

// A pid together with the start ticks that make it the chosen process.
struct Chosen {
    qint32 pid = 0;
    quint64 startTicks = 0;
};

QSet<qint32> protectedPids(const Workspace &workspace)
{
    QSet<qint32> pids = workspace.session().parts();
    if (const auto manager = workspace.serviceManagerPid())
        pids.insert(*manager);
    return pids;
}

bool mayBeSignalled(qint32 pid, const QSet<qint32> &protectedSet)
{
    return pid > 1 && pid != qint32(::getpid()) && !protectedSet.contains(pid);
}

// Within a millisecond of the recorded start time counts as the same start.
bool sameStart(Core::Date a, Core::Date b) { return std::fabs(a.timeIntervalSince(b)) < 0.001; }

// The chosen process behind a pid and the start time a snapshot showed for
// it; nothing when the pid is gone or names another process by now.
std::optional<Chosen> asShown(qint32 pid, Core::Date startTime)
{
    if (pid <= 1)
        return std::nullopt;
    const auto live = Platform::ProcTable::readProcess(pid);
    if (!live || !sameStart(live->startTime, startTime))
        return std::nullopt;
    return Chosen{pid, live->startTicks};
}

bool spared(const Platform::ProcTable::Process &p)
{
    const QSet<QString> &names = sparedNames();
    return names.contains(p.name) || (!p.exePath.isEmpty() && names.contains(Core::Text::lastPathComponent(p.exePath)));
}

bool delivered(const Platform::ProcessSignal::Result &r) { return r.outcome == Platform::ProcessSignal::Outcome::sent; }

// Only through the descriptors pinned for the SIGTERM: a process that ended
// in the grace is not looked up by its pid again, which may be another's now.
void killSurvivors(const std::vector<Pinned> &pinned)
{
    for (const Pinned &p : pinned) {
        // Read only to spare a database server; the pin decides who is signalled.
        const auto live = Platform::ProcTable::readProcess(p.pid());
        if (!live || live->startTicks != p.startTicks() || spared(*live))
            continue;
        p.signal(SIGKILL);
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

int killChosen(const Workspace &workspace, const QList<Chosen> &list, bool force)
{
    const QSet<qint32> protectedSet = protectedPids(workspace);
    // A pid listed twice keeps its first record. Each process is pinned once,
    // and that one descriptor carries the SIGTERM and the SIGKILL.
    auto pinned = std::make_shared<std::vector<Pinned>>();
    QSet<qint32> listed;
    for (const Chosen &c : list) {
        if (!mayBeSignalled(c.pid, protectedSet) || listed.contains(c.pid))
            continue;
        listed.insert(c.pid);
        Pinned p = Pinned::open(c.pid, c.startTicks, protectedSet);
        if (p.valid())
            pinned->push_back(std::move(p));
    }
    if (pinned->empty())
        return 0;
    int count = 0;
    const int first = force ? SIGKILL : SIGTERM;
    for (const Pinned &p : std::as_const(*pinned))
        count += delivered(p.signal(first)) ? 1 : 0;
    if (!force)
        afterGrace([pinned] { killSurvivors(*pinned); });
    return count;
}

} // namespace

const QSet<QString> &sparedNames()
{
    static const QSet<QString> names{
        QStringLiteral("postgres"), QStringLiteral("mysqld"),       QStringLiteral("mariadbd"),
        QStringLiteral("mongod"),   QStringLiteral("redis-server"), QStringLiteral("valkey-server"),
    };
    return names;
}

bool quit(Workspace &workspace, const Core::AppGroup &group, bool force)
{
    // Ending any one process of the session (the window manager, the display
    // server) can end the whole desktop: the group is left alone.
    if (workspace.session().isPart(group))
        return false;
    // The leader must still be the program the group describes.
    const auto leader = asShown(group.leaderPID, group.startTime);
    if (!leader)
        return false;

    if (group.bundleID) {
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
            // The leader was just checked against the group: its ticks are
            // the identity to hold the request to.
            RunningApplication app = *match;
            app.startTicks = leader->startTicks;
            return workspace.terminate(app, force);
        }
    }

    // Each helper is held to the start time the same snapshot showed for it;
    // one without a recorded time cannot be told from a successor.
    QList<Chosen> chosen{*leader};
    for (const qint32 pid : group.pids) {
        if (pid == group.leaderPID)
            continue;
        if (const auto shown = group.startTimeOf(pid))
            if (const auto c = asShown(pid, *shown))
                chosen.append(*c);
    }
    return killChosen(workspace, chosen, force) > 0;
}

int killTree(const Workspace &workspace, const QList<Target> &targets, bool force)
{
    QList<Chosen> chosen;
    for (const Target &t : targets) {
        if (const auto c = asShown(t.pid, t.startTime))
            chosen.append(*c);
    }
    return killChosen(workspace, chosen, force);
}

} // namespace ProcessControl
