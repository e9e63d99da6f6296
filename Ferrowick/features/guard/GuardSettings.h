#pragma once

#include "Core/LeakDetector.h"
#include "Core/QuitRule.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Platform {
class UserDefaults;
}

// The user's guard settings, read from the user defaults at construction and
// written at every assignment, even of an equal value. A setter answers
// whether the value changed, so its owner notifies only a change.
class GuardSettings {
public:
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

    // Reads every setting of `defaults` (null: the standard defaults); a
    // value of the wrong type counts as absent. Nothing is written here.
    explicit GuardSettings(Platform::UserDefaults *defaults);

    bool pressureAlerts() const { return pressureAlerts_; }
    bool setPressureAlerts(bool on);
    bool leakAlerts() const { return leakAlerts_; }
    bool setLeakAlerts(bool on);
    // 0 = never; kept within 0 to 1440.
    qint64 autoQuitOrphansMinutes() const { return autoQuitOrphansMinutes_; }
    bool setAutoQuitOrphansMinutes(qint64 minutes);
    // Each rule's minutes kept within 5 to 480.
    const QList<Core::QuitRule> &quitRules() const { return quitRules_; }
    bool setQuitRules(const QList<Core::QuitRule> &rules);
    const QStringList &meetingApps() const { return meetingApps_; }
    bool setMeetingApps(const QStringList &bundleIDs);
    bool meetingActive() const { return meetingActive_; }
    bool setMeetingActive(bool on);
    const QStringList &meetingSuspended() const { return meetingSuspended_; }
    bool setMeetingSuspended(const QStringList &paths);

    // The leak detector's configuration, read afresh from the defaults.
    Core::LeakDetector::Config leakConfig() const;
    // The configuration for a stored window of n minutes (n < 1: the default).
    static Core::LeakDetector::Config leakConfigFor(qint64 n);

private:
    void writeQuitRules();
    Platform::UserDefaults &defaults() const;

    Platform::UserDefaults *defaults_;
    bool pressureAlerts_ = true;
    bool leakAlerts_ = true;
    qint64 autoQuitOrphansMinutes_ = 0;
    QList<Core::QuitRule> quitRules_;
    QStringList meetingApps_;
    bool meetingActive_ = false;
    QStringList meetingSuspended_;
};
