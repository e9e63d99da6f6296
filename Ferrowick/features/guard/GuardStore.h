#pragma once

#include "Core/Date.h"
#include "Core/HistorySample.h"
#include "Core/LeakDetector.h"
#include "Core/QuitRule.h"
#include "Core/SustainedCondition.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/Notifications.h"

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

namespace Platform {
class UserDefaults;
}

// The guard engine's state: the user's guard settings, persisted in the user
// defaults at every change, and the engine's runtime state, which starts
// empty at every launch. One step runs on every sampler pass.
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
        std::function<Core::Date()> clock;          // Core::Date::now
        Poster poster;                              // posts to `notifications`
        // Signals the orphans (SIGTERM, SIGKILL after the grace) and answers
        // how many it reached; ProcessControl::killTree over `workspace`.
        std::function<int(const QList<ProcessControl::Target> &)> killTree;
        // The desktop's running applications, the polite quit request (true
        // when it was delivered) and the start of an application by its
        // bundle path or id, in the background; `workspace`'s.
        std::function<QList<RunningApplication>()> runningApplications;
        std::function<bool(const RunningApplication &)> terminate;
        std::function<bool(const QString &)> open;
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
    struct LeakSeen {
        double rate = 0;
        Core::Date at;
        friend bool operator==(const LeakSeen &, const LeakSeen &) = default;
    };

    // When an orphan's auto-quit clock started, and the start time that
    // tells its process apart from a later one with the same pid.
    struct OrphanClock {
        Core::Date start;
        Core::Date seen;
        friend bool operator==(const OrphanClock &, const OrphanClock &) = default;
    };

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
    static constexpr qsizetype historyApps = 25;
    static constexpr qsizetype leakCandidates = 15;
    static constexpr double leakMarkSeconds = 900;
    static constexpr double leakAlertInterval = 21600;

    static inline const QString pressureAlertsKey = QStringLiteral("pressureAlerts");
    static inline const QString leakAlertsKey = QStringLiteral("leakAlerts");
    static inline const QString autoQuitOrphansMinutesKey = QStringLiteral("autoQuitOrphansMinutes");
    static inline const QString quitRulesKey = QStringLiteral("quitRules");
    // Where a stored rule list that cannot be read at all is kept before the
    // first change of the rules writes over it.
    static inline const QString quitRulesBackupKey = QStringLiteral("quitRulesBackup");
    static inline const QString meetingAppsKey = QStringLiteral("meetingApps");
    static inline const QString meetingActiveKey = QStringLiteral("meetingActive");
    static inline const QString meetingSuspendedKey = QStringLiteral("meetingSuspended");
    static inline const QString debugLeakWindowMinutesKey = QStringLiteral("debugLeakWindowMinutes");

    static constexpr qint64 maxAutoQuitOrphansMinutes = 1440;
    static constexpr qint64 maxLeakWindowMinutes = 1440;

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
    // The job that reads the history (append, load, leak check) and then
    // writes back here; tests wait for it.
    bool historyBusy() const { return historyJobs_ > 0; }
    // False where the active application cannot be known: idle quit rules
    // then never fire.
    bool activityKnown() const;

    HistoryStore &history() const { return *history_; }

    // Settings. Every assignment is written at once, even an equal value;
    // only a change notifies.
    bool pressureAlerts() const { return pressureAlerts_; }
    void setPressureAlerts(bool on);
    bool leakAlerts() const { return leakAlerts_; }
    void setLeakAlerts(bool on);
    // 0 = never; kept within 0 to 1440.
    qint64 autoQuitOrphansMinutes() const { return autoQuitOrphansMinutes_; }
    void setAutoQuitOrphansMinutes(qint64 minutes);
    const QList<Core::QuitRule> &quitRules() const { return quitRules_; }
    void setQuitRules(const QList<Core::QuitRule> &rules);
    const QStringList &meetingApps() const { return meetingApps_; }
    void setMeetingApps(const QStringList &bundleIDs);
    bool meetingActive() const { return meetingActive_; }
    const QStringList &meetingSuspended() const { return meetingSuspended_; }

    // Runtime state, read by the memory and history pages.
    const Core::SustainedCondition &pressure() const { return pressure_; }
    const QHash<qint32, OrphanClock> &orphanFirstSeen() const { return orphanFirstSeen_; }
    const QHash<QString, Core::Date> &lastActive() const { return lastActive_; }
    const QHash<QString, Core::Date> &lastLeakAlert() const { return lastLeakAlert_; }
    const QHash<QString, LeakSeen> &lastLeakSeen() const { return lastLeakSeen_; }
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
                                                         const QString &body,
                                                         const std::optional<QString> &bundleID);

    // What the memory and history pages read: the recorded memory history of
    // the last 24 hours (oldest first), the name recorded for each history
    // key, and the growth in bytes per hour of each app judged to be leaking.
    // Setting an equal value notifies nothing.
    const QList<Core::HistorySample> &historySamples() const { return historySamples_; }
    void setHistorySamples(const QList<Core::HistorySample> &samples);
    const QHash<QString, QString> &appNames() const { return appNames_; }
    void setAppNames(const QHash<QString, QString> &names);
    const QHash<QString, double> &leaking() const { return leaking_; }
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
    struct LeakJob {
        Core::LeakDetector::Config config;
        QStringList keys;
        QHash<QString, Core::AppGroup> groups;
        Core::Date since;
    };
    void load();
    void followDesktop();
    void recordHistory(const Snapshot &snapshot, Core::Date now);
    void refreshHistorySamples();
    void runLeakJob(std::shared_ptr<LeakJob> job, qsizetype index, std::shared_ptr<QHash<QString, double>> results);
    void applyLeakResults(const LeakJob &job, const QHash<QString, double> &results);
    void setMeetingActive(bool on);
    void setMeetingSuspended(const QStringList &paths);
    QList<RunningApplication> runningApplications() const;
    void alertPressure(const Snapshot &snapshot, Core::Date now);
    void keepOrphanClocks(const Snapshot &snapshot, Core::Date now);
    void autoQuitOrphans(const Snapshot &snapshot, Core::Date now);
    void writeQuitRules();
    Platform::UserDefaults &defaults() const;

    Environment env_;
    bool started_ = false;
    qint64 ticks_ = 0;

    bool pressureAlerts_ = true;
    bool leakAlerts_ = true;
    qint64 autoQuitOrphansMinutes_ = 0;
    QList<Core::QuitRule> quitRules_;
    QStringList meetingApps_;
    bool meetingActive_ = false;
    QStringList meetingSuspended_;

    QHash<QString, double> leaking_;
    QList<Core::HistorySample> historySamples_;
    QHash<QString, QString> appNames_;
    Core::SustainedCondition pressure_{30, 60};
    QHash<qint32, OrphanClock> orphanFirstSeen_;
    QHash<QString, Core::Date> lastActive_;
    QHash<QString, Core::Date> lastLeakAlert_;
    QHash<QString, LeakSeen> lastLeakSeen_;
    std::optional<Core::Date> lastHistory_; // none: the distant past
    std::unique_ptr<HistoryStore> history_;
    int historyJobs_ = 0;
};
