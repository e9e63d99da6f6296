#pragma once

#include "Core/Date.h"
#include "Core/HistorySample.h"
#include "Core/LeakDetector.h"
#include "Core/QuitRule.h"
#include "Core/SustainedCondition.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/guard/GuardSettings.h"
#include "Ferrowick/features/guard/HistoryRecord.h"
#include "Ferrowick/features/guard/LeakJob.h"
#include "Ferrowick/features/guard/OrphanClocks.h"
#include "Ferrowick/features/guard/PressureAlerts.h"
#include "Ferrowick/features/guard/QuitRules.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/desktop/Notifications.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct Snapshot;
class HistoryStore;
class MemoryHistory;

namespace Platform {
class UserDefaults;
}

// The guard engine: the user's guard settings, persisted in the user
// defaults at every change, and the engine's runtime state, which starts
// empty at every launch. One step runs on every sampler pass and hands it to
// each job: the history record, the leak check, the quit rules, the pressure
// alert and the orphan clocks; meeting mode runs on request.
class GuardStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pressureAlerts READ pressureAlerts WRITE setPressureAlerts NOTIFY pressureAlertsChanged)
    Q_PROPERTY(bool leakAlerts READ leakAlerts WRITE setLeakAlerts NOTIFY leakAlertsChanged)
    Q_PROPERTY(qint64 autoQuitOrphansMinutes READ autoQuitOrphansMinutes WRITE setAutoQuitOrphansMinutes NOTIFY
                   autoQuitOrphansMinutesChanged)
    Q_PROPERTY(QStringList meetingApps READ meetingApps WRITE setMeetingApps NOTIFY meetingAppsChanged)
    Q_PROPERTY(bool meetingActive READ meetingActive NOTIFY meetingActiveChanged)
    Q_PROPERTY(QStringList meetingSuspended READ meetingSuspended NOTIFY meetingSuspendedChanged)
public:
    using Poster = std::function<void(const Platform::Notifications::Request &)>;

    // What the store reads from and acts on; empty functions take the ones
    // of the workspace and notification server given here.
    struct Environment {
        Platform::UserDefaults *defaults = nullptr; // the user's settings; required
        Workspace *workspace = nullptr;             // the desktop's running applications
        Platform::Notifications *notifications = nullptr;
        std::function<Core::Date()> clock; // Core::Date::now
        Poster poster;                     // posts to `notifications`
        // Signals the orphans (SIGTERM, SIGKILL after the grace) and answers
        // how many it reached; ProcessControl::killTree over `workspace`.
        std::function<int(const QList<ProcessControl::Target> &)> killTree;
        // The desktop's running applications, the polite quit request (true
        // when it was delivered) and the start of an application by its
        // bundle path or id, in the background; `workspace`'s.
        std::function<QList<RunningApplication>()> runningApplications;
        std::function<bool(const RunningApplication &)> terminate;
        std::function<bool(const QString &)> open;
        // Whether a process is part of the desktop session: never a rule's
        // or meeting mode's to quit; `workspace`'s answer.
        std::function<bool(qint32 pid)> isSessionPart;
        // Whether the active application can be known at all (an X11
        // display); without it idle-app rules cannot tell idle from in use.
        std::function<bool()> activityKnown;
        // The memory history's file; empty: historyFileURL().
        QString historyURL;
        // Whose processes the guard may stop; getuid().
        std::optional<quint32> uid;
        // Whether start() follows the desktop's activations and its wake,
        // screen-saver and session events.
        bool desktopEvents = true;
    };

    // One leaking verdict: its rate and when it was reached.
    using LeakSeen = LeakJob::Seen;
    // When an orphan's auto-quit clock started, and the start time that
    // tells its process apart from a later one with the same pid.
    using OrphanClock = OrphanClocks::Clock;

    // Process names never auto-quit as orphans.
    static const QSet<QString> &autoQuitExempt();
    // True for the parts of the desktop session itself (panel, window
    // manager, file manager, session services) and for this application,
    // named by process name or desktop id: nothing the guard quits.
    static bool isSessionComponent(const QString &nameOrBundleID);
    // The history key of an app group: its bundle id, else historyKey(key).
    static QString historyKeyOf(const Core::AppGroup &group);

    // A history series with everything before its latest restart (a fall
    // to less than half) cut away.
    static QList<Core::LeakDetector::Sample> sinceLastRestart(const QList<QPair<double, double>> &series);
    // A rate as whole bytes, saturating.
    static quint64 wholeBytes(double rate);

    // Seconds between history samples (and leak checks and quit rules).
    static constexpr double historyInterval = 30;
    static constexpr qsizetype historyApps = HistoryRecord::historyApps;
    static constexpr qsizetype leakCandidates = LeakJob::candidates;
    static constexpr double leakMarkSeconds = LeakJob::markSeconds;
    static constexpr double leakAlertInterval = LeakJob::alertInterval;

    static inline const QString &pressureAlertsKey = GuardSettings::pressureAlertsKey;
    static inline const QString &leakAlertsKey = GuardSettings::leakAlertsKey;
    static inline const QString &autoQuitOrphansMinutesKey = GuardSettings::autoQuitOrphansMinutesKey;
    static inline const QString &quitRulesKey = GuardSettings::quitRulesKey;
    static inline const QString &quitRulesBackupKey = GuardSettings::quitRulesBackupKey;
    static inline const QString &meetingAppsKey = GuardSettings::meetingAppsKey;
    static inline const QString &meetingActiveKey = GuardSettings::meetingActiveKey;
    static inline const QString &meetingSuspendedKey = GuardSettings::meetingSuspendedKey;
    static inline const QString &debugLeakWindowMinutesKey = GuardSettings::debugLeakWindowMinutesKey;

    static constexpr qint64 maxAutoQuitOrphansMinutes = GuardSettings::maxAutoQuitOrphansMinutes;
    static constexpr qint64 maxLeakWindowMinutes = GuardSettings::maxLeakWindowMinutes;

    explicit GuardStore(Environment environment, QObject *parent = nullptr);

    ~GuardStore() override;

    // Loads the history, seeds the rule clocks with the running apps and
    // follows activations, wakes and the application's quit.
    void start();
    bool isStarted() const { return started_; }
    void tick(const Snapshot &snapshot);
    qint64 ticks() const { return ticks_; }
    void applyQuitRules(Core::Date now);
    // Starts the leak check's job over the heaviest groups; returns at once.
    void checkLeaks(const Snapshot &snapshot);
    // Quits the chosen apps (on) or reopens the ones it quit (off).
    void setMeetingMode(bool on);

    // An application came to the front: its rule clock restarts.
    void noteActivation(const QString &bundleID);
    // The computer woke, its screens woke or the session became active
    // again: no time before counts as idle or orphan time.
    void restartClocks();
    // Saves the history and waits at most `milliseconds` for it, without
    // needing this thread. True when the save finished in time.
    bool saveHistory(int milliseconds = 1000);
    // A job that reads the history (append, load, leak check) and then
    // writes back here is on its way; tests wait for it.
    bool historyBusy() const { return history_->busy() || leaks_->busy(); }
    // False where the active application cannot be known: idle quit rules
    // then never fire.
    bool activityKnown() const;

    // The history's file-backed store.
    HistoryStore &history() const { return history_->store(); }
    // The recorded memory history, as the pages read it.
    MemoryHistory &memoryHistory() const { return *history_; }

    // Settings. Every assignment is written at once, even an equal value;
    // only a change notifies.
    bool pressureAlerts() const { return settings_.pressureAlerts(); }
    void setPressureAlerts(bool on);
    bool leakAlerts() const { return settings_.leakAlerts(); }
    void setLeakAlerts(bool on);
    // 0 = never; kept within 0 to 1440.
    qint64 autoQuitOrphansMinutes() const { return settings_.autoQuitOrphansMinutes(); }
    void setAutoQuitOrphansMinutes(qint64 minutes);
    const QList<Core::QuitRule> &quitRules() const { return settings_.quitRules(); }
    void setQuitRules(const QList<Core::QuitRule> &rules);
    const QStringList &meetingApps() const { return settings_.meetingApps(); }
    void setMeetingApps(const QStringList &bundleIDs);
    bool meetingActive() const { return settings_.meetingActive(); }
    const QStringList &meetingSuspended() const { return settings_.meetingSuspended(); }

    // Runtime state of the jobs.
    const Core::SustainedCondition &pressure() const { return pressure_.condition(); }
    const QHash<qint32, OrphanClock> &orphanFirstSeen() const { return orphans_.clocks(); }
    const QHash<QString, Core::Date> &lastActive() const { return rules_.lastActive(); }
    const QHash<QString, Core::Date> &lastLeakAlert() const { return leaks_->lastAlert(); }
    const QHash<QString, LeakSeen> &lastLeakSeen() const { return leaks_->lastSeen(); }
    std::optional<Core::Date> lastHistory() const { return lastHistory_; }

    // The leak detector's configuration, read afresh from the defaults.
    Core::LeakDetector::Config leakConfig() const;
    // The configuration for a stored window of n minutes (n < 1: the default).
    static Core::LeakDetector::Config leakConfigFor(qint64 n);

    // The one form of every guard notification: default sound, delivered at
    // once; category "app" with the app's bundle identifier as user info, or
    // "info" with none.
    void post(const QString &identifier, const QString &title, const QString &body,
              const std::optional<QString> &bundleID = std::nullopt);
    static Platform::Notifications::Request notification(const QString &identifier, const QString &title,
                                                         const QString &body, const std::optional<QString> &bundleID);

    // The recorded memory history of the last 24 hours (oldest first), the
    // name recorded for each history key, and the growth in bytes per hour
    // of each app judged to be leaking: memoryHistory()'s, here for the guard
    // page. Setting an equal value notifies nothing.
    const QList<Core::HistorySample> &historySamples() const { return history_->samples(); }
    void setHistorySamples(const QList<Core::HistorySample> &samples);
    const QHash<QString, QString> &appNames() const { return history_->appNames(); }
    void setAppNames(const QHash<QString, QString> &names);
    const QHash<QString, double> &leaking() const { return history_->leaking(); }
    void setLeaking(const QHash<QString, double> &rates);

signals:
    void pressureAlertsChanged();
    void leakAlertsChanged();
    void autoQuitOrphansMinutesChanged();
    void quitRulesChanged();
    void meetingAppsChanged();
    void meetingActiveChanged();
    void meetingSuspendedChanged();
    void leakingChanged();
    void historySamplesChanged();
    void appNamesChanged();
    void pressureChanged();
    void orphanFirstSeenChanged();
    void lastLeakSeenChanged();

private:
    void followDesktop();
    void recordHistory(const Snapshot &snapshot, Core::Date now);
    QList<RunningApplication> runningApplications() const;
    void alertPressure(const Snapshot &snapshot, Core::Date now);
    void autoQuitOrphans(const Snapshot &snapshot, Core::Date now);
    void post(const GuardAlert &alert);

    Environment env_;
    bool started_ = false;
    qint64 ticks_ = 0;
    GuardSettings settings_;
    PressureAlerts pressure_;
    OrphanClocks orphans_;
    QuitRules rules_;
    std::optional<Core::Date> lastHistory_; // none: the distant past
    std::unique_ptr<HistoryRecord> history_;
    std::unique_ptr<LeakJob> leaks_; // reads the history
};
