#pragma once

#include "Core/AppDescriptor.h"
#include "Ferrowick/engine/SessionWatch.h"
#include "Platform/desktop/ApplicationFolders.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/DesktopLaunch.h"
#include "Platform/proc/ProcTable.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <atomic>
#include <memory>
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
    // On this (the GUI) thread only: the reference holds until the next
    // setIndex.
    const Platform::DesktopApps::Index &index() const { return *index_; }
    // Safe from any thread: the installed applications as they are now, kept
    // whole for as long as the caller holds them even if the folders change
    // meanwhile (the sampler's worker reads them while the GUI thread may
    // read them again).
    std::shared_ptr<const Platform::DesktopApps::Index> currentIndex() const;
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
    // What finds them; each pass drives it on this thread.
    SessionWatch &sessionWatch() { return session_; }

    // What a process table tells of the desktop's applications, worked out
    // off the GUI thread by the sampler: most passes change none of them,
    // which a walk over the table tells without building anything. Reads
    // only the workspace's current index, taken whole at each pass.
    class Tracker {
    public:
        struct Applications {
            QList<RunningApplication> running;
            std::optional<qint32> serviceManagerPid;
        };
        explicit Tracker(const Workspace &workspace) : workspace_(workspace) {}
        Applications track(const QList<Platform::ProcTable::Process> &table, quint32 uid,
                           std::optional<qint32> activePid);

    private:
        // The applications of uid's processes in `table`, worked out from
        // every one of them.
        void work(const QList<Platform::ProcTable::Process> &table, quint32 uid);

        const Workspace &workspace_;
        bool worked_ = false;                                       // lastRunning_ was worked out from index_
        std::shared_ptr<const Platform::DesktopApps::Index> index_; // the one the memos below were made from
        QList<Platform::ProcTable::Process> lastTable_;             // the table lastRunning_ holds for
        quint32 lastUid_ = 0;
        QList<Platform::DesktopApps::RunningApp> lastRunning_;
        QHash<qint32, quint64> lastTicks_;      // the start of each application's leader
        Platform::DesktopApps::UnitMemo units_; // for index_ only
    };

    // Takes one pass's applications (and the active window's pid, when the
    // display tells it), and signals what changed since the last ones.
    void apply(const Tracker::Applications &applications, std::optional<qint32> activePid);
    // Both at once, on this thread.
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
    std::shared_ptr<const Platform::DesktopApps::Index> index_;
    mutable QMutex indexLock_; // guards index_ against the readers of other threads
    Tracker tracker_{*this};
    QList<RunningApplication> apps_;
    std::optional<qint32> activePid_;
    std::atomic<qint32> serviceManagerPid_{0}; // 0: none
    QHash<qint32, QList<qint32>> membersByLeader_;
    QHash<QString, QString> lastIdByPath_; // bundle path → the desktop id last running from it
    std::optional<Platform::DesktopLaunch::Environment> launchEnvironment_;
    SessionWatch session_;
    Platform::ApplicationFolders *folders_ = nullptr;
};
