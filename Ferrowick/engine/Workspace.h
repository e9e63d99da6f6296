#pragma once

#include "Core/AppDescriptor.h"
#include "Ferrowick/engine/SessionWatch.h"
#include "Platform/desktop/ApplicationFolders.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/DesktopLaunch.h"
#include "Platform/proc/ProcTable.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <atomic>
#include <optional>

// One running desktop application as the rest of the application sees it.
struct RunningApplication {
    qint32 pid = 0;
    std::optional<QString> bundleID;
    QString name;
    std::optional<QString> bundlePath;
    QString icon;
    bool isActive = false;
    quint64 startTicks = 0; // identity of the leader process

    Core::AppDescriptor descriptor() const { return {pid, bundleID, name, bundlePath, isActive}; }
    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

// The desktop's running applications, derived from the process table and the
// installed desktop entries. Each process-table update is diffed against the
// last one, and a launch, quit, activation or deactivation is signalled.
class Workspace : public QObject {
    Q_OBJECT
public:
    explicit Workspace(Platform::DesktopApps::Index index, QObject *parent = nullptr);

    QList<RunningApplication> runningApplications() const { return apps_; }
    const Platform::DesktopApps::Index &index() const { return index_; }
    // Takes the installed applications anew: the running ones are told by
    // it from the next process-table update on.
    void setIndex(Platform::DesktopApps::Index index);
    // Reads the installed applications again whenever an applications
    // folder of `dataDirs` changes (see Platform::ApplicationFolders).
    void followApplicationFolders(const QStringList &dataDirsInPriorityOrder, const QStringList &pathDirs);
    // The application root a program lies under, standing in for its bundle.
    std::optional<QString> bundleRootFor(const QString &executable) const;
    // Safe from any thread: process control reads it wherever it is called.
    std::optional<qint32> serviceManagerPid() const
    {
        const qint32 pid = serviceManagerPid_.load(std::memory_order_relaxed);
        return pid > 0 ? std::optional(pid) : std::nullopt;
    }

    // The desktop session's own processes: never quit, never signalled.
    const DesktopSession &session() const { return session_; }
    // What finds them; the sampler's pass drives it.
    SessionWatch &sessionWatch() { return session_; }

    // Feeds one pass's process table (and the active window's pid, when the
    // display tells it).
    void update(const QList<Platform::ProcTable::Process> &table, quint32 uid, std::optional<qint32> activePid);

    // The polite quit asks the application's windows to close (the
    // application may still ask about unsaved work), else sends SIGTERM;
    // force sends SIGKILL. Both only while the leader is the same process,
    // and never to a part of the desktop session.
    bool terminate(const RunningApplication &app, bool force);
    // Starts the desktop entry of a desktop-file id or a bundle path, as the
    // entry says (DesktopLaunch), in the background; false when no entry
    // matches. A path starts the launcher last seen running from it, since
    // several launchers may share one program's folder.
    bool open(const QString &bundlePathOrId);
    // Where programs are looked up and entries activated; the system's
    // unless set.
    void setLaunchEnvironment(Platform::DesktopLaunch::Environment env) { launchEnvironment_ = std::move(env); }

signals:
    void didLaunchApplication();
    void didTerminateApplication();
    void didActivateApplication();
    void didDeactivateApplication();
    // The installed applications were read again.
    void indexChanged();

private:
    Platform::DesktopApps::Index index_;
    QList<Platform::DesktopApps::ProcessInfo> lastInfos_;
    QList<Platform::DesktopApps::RunningApp> lastRunning_;
    QHash<qint32, quint64> lastTicks_;      // the start of each application's leader
    Platform::DesktopApps::UnitMemo units_; // for index_ only
    QList<RunningApplication> apps_;
    QList<qint32> lastTablePids_;
    std::optional<qint32> activePid_;
    std::atomic<qint32> serviceManagerPid_{0}; // 0: none
    QHash<qint32, QList<qint32>> membersByLeader_;
    QHash<QString, QString> lastIdByPath_; // bundle path → the desktop id last running from it
    std::optional<Platform::DesktopLaunch::Environment> launchEnvironment_;
    SessionWatch session_;
    Platform::ApplicationFolders *folders_ = nullptr;
};
