#pragma once

#include "Core/Date.h"
#include "Core/ListeningPort.h"
#include "Core/LogBuffer.h"
#include "Core/ProcessSample.h"
#include "Core/Project.h"
#include "Ferrowick/features/projects/ProjectRunner.h"

#include "Ferrowick/model/ProjectProcesses.h"
#include <QHash>

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class UserDefaults;
}

// The user's development projects: the folders they chose, the projects they
// entered by hand, what the latest scan found under the folders and how long
// each project folder has been idle; and the runs of projects: their logs,
// exit statuses and process trees, with the port each serves on. GUI thread
// only; scans and folder dates are worked out on a background pool.
class ProjectsStore : public ProjectProcesses {
    Q_OBJECT
public:
    static constexpr qint64 logCapacity = 2000;
    // What one log may hold in all: 2000 lines of 2 000 characters. Output
    // of longer lines keeps fewer of them.
    static constexpr qint64 logCharacterBudget = 4'000'000;
    static inline const QString rootsKey = QStringLiteral("projectRoots");
    static inline const QString customKey = QStringLiteral("customProjects");
    // Where a stored custom list that could not be read whole is kept before
    // the first save writes over it.
    static inline const QString customBackupKey = QStringLiteral("customProjectsUnreadable");

    // Finds the projects under one folder, and a folder's last change; both
    // run off the GUI thread. Tests replace them.
    struct Detection {
        std::function<QList<Core::Project>(const QString &root)> detect;
        std::function<std::optional<Core::Date>(const QString &cwd)> lastTouched;
    };
    // Asks the user for folders; nothing when they cancel.
    using FolderChooser = std::function<std::optional<QStringList>()>;

    // The chosen folders and hand-made projects live in `defaults`, which
    // must outlive the store. `shell` empty: commands run under the user's
    // login shell; `runs` says how runs are held (tests choose the fallback
    // every machine has).
    explicit ProjectsStore(Platform::UserDefaults &defaults, QObject *parent = nullptr, const QString &shell = {},
                           ProjectRunner::Options runs = {});
    ~ProjectsStore() override;

    void setDetection(Detection detection) { detection_ = std::move(detection); }
    void setClock(std::function<Core::Date()> clock) { clock_ = std::move(clock); }

    // Chosen folders, in the order they were added; saved on every change.
    const QStringList &roots() const { return roots_; }
    void setRoots(const QStringList &roots);
    // Projects entered by hand; saved on every change.
    const QList<Core::Project> &custom() const { return custom_; }
    void setCustom(const QList<Core::Project> &custom);
    const QList<Core::Project> &scanned() const { return scanned_; }
    const QSet<QString> &running() const { return running_; }
    const QHash<QString, qint32> &pids() const { return pids_; }
    // Project id to the pids of every living process of the project's run.
    const QHash<QString, QSet<qint32>> &pidTrees() const override { return pidTrees_; }
    const QHash<QString, qint32> &exitStatus() const { return exitStatus_; }
    // The latest run's lines, oldest first; nothing for a project never started.
    std::optional<QStringList> log(const QString &id) const;
    std::optional<QString> selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QString> &id);
    bool scanning() const { return scanning_; }
    const QHash<QString, Core::Date> &lastTouched() const { return lastTouched_; }
    bool staleOnly() const { return staleOnly_; }
    void setStaleOnly(bool value);
    int scanGeneration() const { return scanGeneration_; }
    ProjectRunner &runner() { return *runner_; }

    // Scanned then custom projects, by group and then by name (plain code
    // point order after canonical normalisation); equal ones keep that order.
    QList<Core::Project> allProjects() const;
    // Lets the user choose folders, appends the new ones and scans; a cancel
    // changes nothing.
    void addRoots(const FolderChooser &choose);
    void removeRoot(const QString &path);
    void scan();
    void saveCustom();
    std::optional<int> idleDays(const Core::Project &project) const;

    void start(const Core::Project &project);
    void stop(const Core::Project &project);
    // Ends every process of every run: SIGTERM, and SIGKILL to what is left
    // after the grace, which this waits out (at quit).
    void stopAll();
    void refreshPidTrees();
    // The process trees a pass found for the runs it saw running; a run that
    // ended since keeps none.
    void applyPidTrees(const QHash<QString, QSet<qint32>> &trees);
    std::optional<quint16> effectivePort(const Core::Project &project, const QList<Core::ListeningPort> &ports) const;
    std::optional<QString> url(const Core::Project &project, const QList<Core::ListeningPort> &ports) const;
    std::optional<Core::ListeningPort> portClash(const Core::Project &project, const QList<Core::ListeningPort> &ports,
                                                 const QList<Core::ProcessSample> &processes) const;
    // A project in `cwd` or below it is running (links resolved).
    bool runsUnder(const QString &cwd) const;

    // A folder as the user typed it, made absolute: a leading "~" is the
    // home folder, a relative path is taken from the home folder, and the
    // path is cleaned.
    static QString absoluteFolder(const QString &typed, const QString &home);
    // The exit line of the log.
    static QString exitLine(qint32 status);

    // Lines received by the store since it was made (a benchmark's count).
    quint64 linesReceived() const { return linesReceived_; }

signals:
    void rootsChanged();
    void customChanged();
    void scannedChanged();
    void runningChanged();
    void pidsChanged();
    void exitStatusChanged();
    void selectedIDChanged();
    void scanningChanged();
    void lastTouchedChanged();
    void staleOnlyChanged();
    // The log of `id` was replaced by an empty one (a new start).
    void logReset(const QString &id);
    // Lines were added at the end of the log of `id`.
    void logAppended(const QString &id, const QStringList &lines);

private:
    Platform::UserDefaults &defaults() const { return defaults_; }
    struct Feed;
    void appendLog(const QString &id, const QStringList &lines);
    void appendLog(const QString &id, const QString &line) { appendLog(id, QStringList{line}); }
    void drain(const std::shared_ptr<Feed> &feed);
    void handleExit(const std::shared_ptr<Feed> &feed, qint32 status);
    void detach(const QString &id);
    QString canonical(const QString &path) const;
    void loadCustom();

    Platform::UserDefaults &defaults_;
    Detection detection_;
    std::function<Core::Date()> clock_;
    QStringList roots_;
    QList<Core::Project> custom_;
    QList<Core::Project> scanned_;
    QSet<QString> running_;
    QHash<QString, qint32> pids_;
    QHash<QString, QSet<qint32>> pidTrees_;
    QHash<QString, Core::LogBuffer> logs_;
    QHash<QString, qint32> exitStatus_;
    std::optional<QString> selectedID_;
    bool scanning_ = false;
    QHash<QString, Core::Date> lastTouched_;
    bool staleOnly_ = false;
    std::unique_ptr<ProjectRunner> runner_;
    int scanGeneration_ = 0;
    // The feed of each project's latest run: lines and the exit of earlier
    // runs find theirs detached and are dropped.
    QHash<QString, std::shared_ptr<Feed>> feeds_;
    std::optional<QByteArray> unreadableCustom_;
    mutable QHash<QString, QString> canonicalPaths_;
    quint64 linesReceived_ = 0;
};
