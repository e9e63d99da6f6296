#pragma once

#include "Core/Date.h"
#include "Core/HistorySample.h"
#include "Core/LeakDetector.h"
#include "Core/QuitRule.h"
#include "Core/SustainedCondition.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/Notifications.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

struct Snapshot;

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

    // What the store reads from and acts on; empty members take the real ones.
    struct Environment {
        Platform::UserDefaults *defaults = nullptr; // the standard defaults
        std::function<Core::Date()> clock;          // Core::Date::now
        Poster poster;                              // the desktop's notification server
        // Signals the orphans (SIGTERM, SIGKILL after the grace) and answers
        // how many it reached; ProcessControl::killTree.
        std::function<int(const QList<ProcessControl::Target> &)> killTree;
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

    explicit GuardStore(QObject *parent = nullptr);
    explicit GuardStore(Environment environment, QObject *parent = nullptr);

    void start();
    bool isStarted() const { return started_; }
    void tick(const Snapshot &snapshot);
    qint64 ticks() const { return ticks_; }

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
    const Core::SustainedCondition &pressure() const { return pressure_; }
    const QHash<qint32, OrphanClock> &orphanFirstSeen() const { return orphanFirstSeen_; }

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

private:
    void load();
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
};
