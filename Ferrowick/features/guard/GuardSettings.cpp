/*
 * Keeps the guard settings in memory and mirrors them to the user defaults. The constructor loads
 * and repairs the values, getters answer from memory, and each setter writes to the defaults
 * before comparing the new value with the held one. The leak window is the exception: it is not
 * held, so leakConfig() sees a changed default at its next call.
 */
#include "Ferrowick/features/guard/GuardSettings.h"

#include "Platform/session/UserDefaults.h"

#include <QVariant>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The stored rule list as bytes: written as data, but a hand-edited file
// holds text. Anything else cannot be a rule list.
std::optional<QByteArray> storedRuleData(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

bool ruleDataReadable(const QVariant &value)
{
    const auto data = storedRuleData(value);
    return data && Core::decodeQuitRules(*data).readable;
}

// Stores `value` and answers whether it differs from what was held.
template <typename T>
bool assign(T &held, const T &value)
{
    // exchange returns the old value after storing the new one, so the comparison is old against
    // new.
    return std::exchange(held, value) != value;
}

} // namespace

GuardSettings::GuardSettings(Platform::UserDefaults *defaults) : defaults_(defaults)
{
    const auto &d = this->defaults();
    pressureAlerts_ = d.boolValue(pressureAlertsKey).value_or(true);
    leakAlerts_ = d.boolValue(leakAlertsKey).value_or(true);
    // A stored 2000 loads as 1440 and a stored -5 as 0, the value that turns the feature off.
    autoQuitOrphansMinutes_ =
        std::clamp<qint64>(d.integerValue(autoQuitOrphansMinutesKey).value_or(0), 0, maxAutoQuitOrphansMinutes);
    if (const auto data = storedRuleData(d.value(quitRulesKey)))
        quitRules_ = Core::decodeQuitRules(*data).rules;
    meetingApps_ = d.stringListValue(meetingAppsKey).value_or(QStringList{});
    meetingActive_ = d.boolValue(meetingActiveKey).value_or(false);
    meetingSuspended_ = d.stringListValue(meetingSuspendedKey).value_or(QStringList{});
}

Platform::UserDefaults &GuardSettings::defaults() const { return *defaults_; }

bool GuardSettings::setPressureAlerts(bool on)
{
    defaults().set(pressureAlertsKey, on);
    return assign(pressureAlerts_, on);
}

bool GuardSettings::setLeakAlerts(bool on)
{
    defaults().set(leakAlertsKey, on);
    return assign(leakAlerts_, on);
}

bool GuardSettings::setAutoQuitOrphansMinutes(qint64 minutes)
{
    minutes = std::clamp<qint64>(minutes, 0, maxAutoQuitOrphansMinutes);
    defaults().set(autoQuitOrphansMinutesKey, minutes);
    return assign(autoQuitOrphansMinutes_, minutes);
}

bool GuardSettings::setQuitRules(const QList<Core::QuitRule> &rules)
{
    QList<Core::QuitRule> clamped = rules;
    for (Core::QuitRule &rule : clamped)
        rule.minutes = Core::clampedQuitMinutes(rule.minutes);
    // Compared after clamping, so a list that differs from the held one only by minutes that clamp
    // to the same values counts as unchanged.
    const bool changed = clamped != quitRules_;
    quitRules_ = std::move(clamped);
    writeQuitRules();
    return changed;
}

void GuardSettings::writeQuitRules()
{
    auto &d = defaults();
    // A stored list this store cannot read at all may be the user's only
    // copy of their rules: it is set aside, not overwritten.
    const QVariant stored = d.value(quitRulesKey);
    // An absent key gives an invalid variant and needs no backup. A number, say, is valid but
    // yields no bytes, so it is set aside. This must happen before the write below replaces it.
    if (stored.isValid() && !ruleDataReadable(stored))
        d.set(quitRulesBackupKey, stored);
    d.set(quitRulesKey, Core::encodeQuitRules(quitRules_));
}

bool GuardSettings::setMeetingApps(const QStringList &bundleIDs)
{
    defaults().set(meetingAppsKey, bundleIDs);
    return assign(meetingApps_, bundleIDs);
}

bool GuardSettings::setMeetingActive(bool on)
{
    defaults().set(meetingActiveKey, on);
    return assign(meetingActive_, on);
}

bool GuardSettings::setMeetingSuspended(const QStringList &paths)
{
    defaults().set(meetingSuspendedKey, paths);
    return assign(meetingSuspended_, paths);
}

Core::LeakDetector::Config GuardSettings::leakConfig() const
{
    return leakConfigFor(defaults().integerValue(debugLeakWindowMinutesKey).value_or(0));
}

Core::LeakDetector::Config GuardSettings::leakConfigFor(qint64 n)
{
    Core::LeakDetector::Config config;
    // An absent setting arrives as 0 and keeps the detector's own defaults.
    if (n < 1)
        return config;
    n = std::min(n, maxLeakWindowMinutes);
    config.window = double(n * 60);
    // Window is in seconds, and the points needed grow with it, but at least 4: n = 3 gives 180 s
    // and 4 points, n = 10 gives 600 s and 18.
    config.minPoints = std::max<qint64>(4, 2 * n - 2);
    return config;
}
