#include "Ferrowick/engine/Workspace.h"

#include "Platform/desktop/X11Session.h"
#include "Platform/proc/ProcessSignal.h"
#include "Platform/proc/ServiceManager.h"

#include <csignal>

Workspace::Workspace(Platform::DesktopApps::Index index, QObject *parent)
    : QObject(parent), index_(std::make_shared<const Platform::DesktopApps::Index>(std::move(index)))
{
}

void Workspace::setIndex(Platform::DesktopApps::Index index)
{
    auto fresh = std::make_shared<const Platform::DesktopApps::Index>(std::move(index));
    {
        QMutexLocker lock(&indexLock_);
        index_.swap(fresh);
    }
    // The old index goes once its last reader lets go of it; the tracker
    // works its applications out again from the new one at its next pass.
    emit indexChanged();
}

void Workspace::followApplicationFolders(const QStringList &dataDirsInPriorityOrder, const QStringList &pathDirs)
{
    delete folders_;
    folders_ = new Platform::ApplicationFolders(dataDirsInPriorityOrder, this);
    connect(folders_, &Platform::ApplicationFolders::changed, this, [this, dataDirsInPriorityOrder, pathDirs] {
        setIndex(Platform::DesktopApps::Index::load(dataDirsInPriorityOrder, pathDirs));
    });
}

std::shared_ptr<const Platform::DesktopApps::Index> Workspace::currentIndex() const
{
    QMutexLocker lock(&indexLock_);
    return index_;
}

std::optional<QString> Workspace::bundleRootFor(const QString &executable) const
{
    return currentIndex()->rootContaining(executable);
}

namespace {
using Platform::ProcTable::Process;

bool sameProcess(const Process &a, const Process &b)
{
    return a.pid == b.pid && a.startTicks == b.startTicks && a.exePath == b.exePath && a.cgroup == b.cgroup;
}

// Whether a process has a part in the applications: it lies in a desktop
// application's unit, or runs an installed entry's program.
bool takesPart(const Process &p, const Platform::DesktopApps::Index &index)
{
    return index.byExecutable(p.exePath) || Platform::DesktopApps::parseAppUnit(p.cgroup, &index);
}

// Whether every process of `uid` that came, went or changed between two
// tables, both in rising pid order, is one that has no part in the
// applications: then the applications are the ones of the earlier table.
// A table out of order is not told apart (false).
bool onlyBystandersDiffer(const QList<Process> &before, const QList<Process> &now, quint32 uid,
                          const Platform::DesktopApps::Index &index)
{
    qsizetype i = 0, j = 0;
    qint32 lastBefore = 0, lastNow = 0; // pids rise strictly from 1 in a table in order
    const auto skipOthers = [uid](const QList<Process> &table, qsizetype &k) {
        while (k < table.size() && table[k].uid != uid)
            ++k;
    };
    for (;;) {
        skipOthers(before, i);
        skipOthers(now, j);
        if (i == before.size() && j == now.size())
            return true;
        if ((i < before.size() && before[i].pid <= lastBefore) || (j < now.size() && now[j].pid <= lastNow))
            return false;
        if (j == now.size() || (i < before.size() && before[i].pid < now[j].pid)) {
            lastBefore = before[i].pid;
            if (takesPart(before[i++], index))
                return false; // went
        } else if (i == before.size() || now[j].pid < before[i].pid) {
            lastNow = now[j].pid;
            if (takesPart(now[j++], index))
                return false; // came
        } else {
            lastBefore = before[i].pid;
            lastNow = now[j].pid;
            if (!sameProcess(before[i], now[j]) && (takesPart(before[i], index) || takesPart(now[j], index)))
                return false; // changed
            ++i;
            ++j;
        }
    }
}
} // namespace

Workspace::Tracker::Applications Workspace::Tracker::track(const QList<Platform::ProcTable::Process> &table,
                                                           quint32 uid, std::optional<qint32> activePid)
{
    Applications out;
    if (std::shared_ptr<const Platform::DesktopApps::Index> now = workspace_.currentIndex(); now != index_) {
        // What was worked out from the old entries is worked out again.
        index_ = std::move(now);
        units_ = {};
        worked_ = false;
    }
    out.serviceManagerPid = Platform::ServiceManager::userManagerPid(table, uid);
    // The same processes (same incarnations, executables and cgroups) make
    // the same applications. A build's churn changes the table every pass,
    // and almost never with a process of an application: only such a change
    // is worked through the whole table again.
    if (!worked_ || uid != lastUid_ || !onlyBystandersDiffer(lastTable_, table, uid, *index_))
        work(table, uid);
    lastTable_ = table; // shares the caller's list
    lastUid_ = uid;
    out.running.reserve(lastRunning_.size());
    for (const auto &r : std::as_const(lastRunning_)) {
        RunningApplication a;
        a.pid = r.pid;
        a.bundleID = r.bundleID.isEmpty() ? std::nullopt : std::optional(r.bundleID);
        a.name = r.name;
        a.bundlePath = r.bundlePath.isEmpty() ? std::nullopt : std::optional(r.bundlePath);
        a.icon = r.icon;
        a.isActive = activePid && *activePid == r.pid;
        a.startTicks = lastTicks_.value(r.pid);
        out.running << a;
    }
    return out;
}

void Workspace::Tracker::work(const QList<Platform::ProcTable::Process> &table, quint32 uid)
{
    QList<Platform::DesktopApps::ProcessInfo> infos;
    infos.reserve(table.size());
    for (const auto &p : table) {
        if (p.uid == uid)
            infos << Platform::DesktopApps::ProcessInfo{p.pid, p.startTicks, p.exePath, p.cgroup};
    }
    lastRunning_ = Platform::DesktopApps::runningApps(infos, *index_, &units_);
    // Only the leaders' starts are asked for: a few among the table.
    QSet<qint32> leaders;
    leaders.reserve(lastRunning_.size());
    for (const auto &r : std::as_const(lastRunning_))
        leaders.insert(r.pid);
    lastTicks_.clear();
    for (const auto &info : std::as_const(infos))
        if (leaders.contains(info.pid))
            lastTicks_.insert(info.pid, info.startTicks);
    worked_ = true;
}

void Workspace::update(const QList<Platform::ProcTable::Process> &table, quint32 uid, std::optional<qint32> activePid)
{
    apply(tracker_.track(table, uid, activePid), activePid);
}

void Workspace::apply(const Tracker::Applications &applications, std::optional<qint32> activePid)
{
    serviceManagerPid_.store(applications.serviceManagerPid.value_or(0), std::memory_order_relaxed);
    const QList<RunningApplication> &apps = applications.running;
    for (const auto &a : apps) {
        if (a.bundlePath && a.bundleID && index_->byId(*a.bundleID))
            lastIdByPath_.insert(*a.bundlePath, *a.bundleID);
    }
    // Compare identities (pid and start) to tell launches from quits.
    QSet<QPair<qint32, quint64>> before, after;
    for (const auto &a : std::as_const(apps_))
        before.insert({a.pid, a.startTicks});
    for (const auto &a : apps)
        after.insert({a.pid, a.startTicks});
    const bool launched = !(after - before).isEmpty();
    const bool terminated = !(before - after).isEmpty();
    const std::optional<qint32> oldActive = activePid_;
    apps_ = apps;
    activePid_ = activePid;
    if (launched)
        emit didLaunchApplication();
    if (terminated)
        emit didTerminateApplication();
    if (oldActive != activePid) {
        if (oldActive)
            emit didDeactivateApplication();
        if (activePid)
            emit didActivateApplication();
    }
}

bool Workspace::terminate(const RunningApplication &app, bool force)
{
    QSet<qint32> protectedPids = session_.parts();
    if (protectedPids.contains(app.pid))
        return false;
    if (const auto manager = serviceManagerPid())
        protectedPids.insert(*manager);
    // The leader must still be the process we listed before anything is sent.
    const auto ticks = Platform::ProcTable::readStartTicks(app.pid);
    if (!ticks || *ticks != app.startTicks)
        return false;
    if (!force && Platform::X11Session::requestClose({app.pid}) > 0)
        return true;
    const auto result =
        Platform::ProcessSignal::send(app.pid, app.startTicks, force ? SIGKILL : SIGTERM, protectedPids);
    return result.outcome == Platform::ProcessSignal::Outcome::sent;
}

namespace {
// Started and left to run: the caller does not wait for the application.
QCoro::Task<> launchInBackground(QString file, QString id, Platform::DesktopLaunch::Environment env)
{
    const auto result = co_await Platform::DesktopLaunch::launch(std::move(file), id, std::move(env));
    using Platform::DesktopLaunch::Outcome;
    if (result.outcome != Outcome::started && result.outcome != Outcome::activated)
        qWarning("Could not open %s: %s", qPrintable(id), qPrintable(result.detail));
}
} // namespace

bool Workspace::open(const QString &bundlePathOrId)
{
    const Platform::DesktopApps::Entry *entry = index_->byId(bundlePathOrId);
    if (!entry)
        entry = index_->byId(lastIdByPath_.value(bundlePathOrId));
    if (!entry) {
        for (const auto &e : index_->entries()) {
            if (e.root == bundlePathOrId) {
                entry = &e;
                break;
            }
        }
    }
    if (!entry || entry->file.isEmpty())
        return false;
    if (!launchEnvironment_)
        launchEnvironment_ = Platform::DesktopLaunch::Environment::fromSystem();
    launchInBackground(entry->file, entry->id, *launchEnvironment_);
    return true;
}
