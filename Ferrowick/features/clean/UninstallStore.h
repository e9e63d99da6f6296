#pragma once

#include "Ferrowick/features/clean/CleanEnvironment.h"
#include "Ferrowick/features/clean/CleanSection.h"
#include "Ferrowick/features/clean/FileScanner.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The uninstaller: the applications the user owns, the plan for removing
// one (its files and what it left behind, each with the folder it was
// planned in), the quit before the move, and the move itself through the
// Trash door. GUI thread only.
class UninstallStore : public QObject {
    Q_OBJECT
public:
    static constexpr int quitChecks = 40;
    static constexpr std::chrono::milliseconds quitCheckInterval{250};

    // Asks the user for a file (start folder, message); nothing when the
    // user cancels. The page installs the real dialog.
    using Chooser = std::function<std::optional<QString>(const QString &start, const QString &message)>;

    UninstallStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);

    // Whether the process an application was found as is gone (or a zombie).
    static bool processExited(const RunningApplication &app);

    const std::optional<QList<FileScanner::InstalledApp>> &apps() const { return apps_; }
    const QString &appQuery() const { return appQuery_; }
    bool appsBySize() const { return appsBySize_; }
    const std::optional<FileScanner::UninstallPlan> &plan() const { return plan_; }
    bool quitTimedOut() const { return quitTimedOut_; }

    void setAppQuery(const QString &query);
    void setAppsBySize(bool bySize);
    void setQuitTimedOut(bool timedOut);
    // Shows `plan` for review, as a finished planning does.
    void setPlan(const std::optional<FileScanner::UninstallPlan> &plan);
    void setApplicationChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    QList<FileScanner::InstalledApp> filteredApps() const;
    QCoro::Task<> loadApps();
    void chooseApp();
    void planUninstall(const QString &path);
    // The review's "Cancel": no plan, and no quit time-out either.
    void cancelPlan();
    void uninstall(bool force);

signals:
    void appsChanged();
    void appQueryChanged();
    void appsBySizeChanged();
    void planChanged();
    void quitTimedOutChanged();

private:
    QCoro::Task<> waitAndRemove(FileScanner::UninstallPlan plan, QList<RunningApplication> running);
    void setApps(const std::optional<QList<FileScanner::InstalledApp>> &apps);

    CleanEnvironment env_;
    CleanSection &section_;
    Chooser chooser_;
    std::optional<QList<FileScanner::InstalledApp>> apps_;
    QString appQuery_;
    bool appsBySize_ = false;
    std::optional<FileScanner::UninstallPlan> plan_;
    bool quitTimedOut_ = false;
};
