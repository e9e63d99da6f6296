#pragma once

// A guard store over a temporary settings file and a memory history of its
// own, with its clock, notifications, kills and desktop applications in the
// test's hands. Each step records the history first, as the history's module
// does before the guard's.

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/HistoryRecord.h"
#include "Platform/session/UserDefaults.h"
#include "ModelBuilders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

struct Snapshot;

struct GuardFixture {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.path() + "/Ferrowick/Ferrowick.conf"};
    Workspace workspace{Platform::DesktopApps::Index{}}; // what a real kill asks about the service manager
    QString historyPath = dir.path() + "/history.json";
    double now = 1'700'000'000;
    QList<Platform::Notifications::Request> posted;
    std::function<void(const Platform::Notifications::Request &)> forward; // to a notification server
    QList<QList<ProcessControl::Target>> kills;
    int signalled = -1; // -1: every target counts as reached
    QList<RunningApplication> running;
    QList<qint32> terminated; // pids asked to quit
    bool deliver = true;      // whether a quit request reaches the app
    QStringList opened;
    std::function<bool(const QString &)> openWith; // the real start, when a test wants one
    bool activity = true;
    std::unique_ptr<HistoryRecord> history;
    std::unique_ptr<GuardStore> store;

    explicit GuardFixture(bool realKill = false) { make(realKill); }

    void make(bool realKill = false)
    {
        store.reset();
        history.reset(); // the old one lets go of the file first
        history = std::make_unique<HistoryRecord>(historyPath, [this] { return Core::Date{now}; });
        GuardStore::Environment env;
        env.defaults = &defaults;
        env.history = history.get();
        env.workspace = &workspace;
        env.clock = [this] { return Core::Date{now}; };
        env.poster = [this](const Platform::Notifications::Request &r) {
            posted.append(r);
            if (forward)
                forward(r);
        };
        if (!realKill)
            env.killTree = [this](const QList<ProcessControl::Target> &targets) {
                kills.append(targets);
                return signalled < 0 ? int(targets.size()) : signalled;
            };
        env.runningApplications = [this] { return running; };
        env.terminate = [this](const RunningApplication &app) {
            terminated.append(app.pid);
            return deliver;
        };
        env.open = [this](const QString &path) {
            opened.append(path);
            return openWith ? openWith(path) : true;
        };
        env.activityKnown = [this] { return activity; };
        env.uid = quint32(::getuid());
        env.desktopEvents = false;
        store = std::make_unique<GuardStore>(env);
    }
    // A pass at `at`: the history's sample, then the guard's step.
    void step(const Snapshot &s, double at);
    // Waits for the history jobs the store started (append, load, leak check).
    bool settle() const
    {
        QDeadlineTimer deadline(10000);
        const auto busy = [this] { return history->busy() || store->leakCheckBusy(); };
        while (busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !busy();
    }
    static RunningApplication app(qint32 pid, const QString &bundleID, bool active = false, const QString &path = {})
    {
        RunningApplication a;
        a.pid = pid;
        a.bundleID = bundleID;
        a.name = bundleID;
        a.isActive = active;
        if (!path.isEmpty())
            a.bundlePath = path;
        return a;
    }
    static Core::AppGroup group(const QString &key, const QString &name, quint64 footprint,
                                std::optional<QString> bundleID = std::nullopt)
    {
        return ModelBuilders::keyedGroup(key, name, footprint, std::move(bundleID));
    }
};
