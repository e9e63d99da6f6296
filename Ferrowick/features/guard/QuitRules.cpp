/*
 * Keeps the time each app was last in front, by bundle id, and finds the apps that have been idle
 * for their rule's minutes. seed, noteActivation and restart set clocks from outside; due both
 * reads and updates them, so each call to it counts as a pass.
 */
#include "Ferrowick/features/guard/QuitRules.h"

#include "Ferrowick/features/guard/SessionComponents.h"

#include <algorithm>
#include <optional>

void QuitRules::seed(const QList<RunningApplication> &apps, Core::Date now)
{
    for (const RunningApplication &app : apps)
        if (app.bundleID)
            lastActive_.insert(*app.bundleID, now);
}

void QuitRules::noteActivation(const QString &bundleID, Core::Date now)
{
    if (!bundleID.isEmpty())
        lastActive_.insert(bundleID, now);
}

void QuitRules::restart(Core::Date now)
{
    for (auto it = lastActive_.begin(); it != lastActive_.end(); ++it)
        *it = now;
}

QList<QuitRules::Due> QuitRules::due(const QList<Core::QuitRule> &rules, const QList<RunningApplication> &apps,
                                     Core::Date now)
{
    // Stays empty when no app is active or the active one has no bundle id; then no rule is
    // skipped as the front app.
    std::optional<QString> front;
    for (const RunningApplication &app : apps)
        if (app.isActive)
            front = app.bundleID;
    QList<Due> out;
    for (const Core::QuitRule &rule : rules) {
        const QString &id = rule.bundleID;
        if (isSessionComponent(id))
            continue;
        if (front && id == *front) {
            lastActive_.insert(id, now);
            continue;
        }
        const auto running =
            std::find_if(apps.cbegin(), apps.cend(), [&](const RunningApplication &app) { return app.bundleID == id; });
        if (running == apps.cend()) {
            // A relaunched app thus starts a new clock instead of being due for the time it was
            // closed.
            lastActive_.remove(id);
            continue;
        }
        const auto clock = lastActive_.constFind(id);
        if (clock == lastActive_.cend()) {
            lastActive_.insert(id, now);
            continue;
        }
        if (now.timeIntervalSince(*clock) < double(rule.minutes) * 60)
            continue;
        // An app that stays open after being asked gets another full period: with 30 minutes it is
        // due again 1800 s later at the earliest.
        lastActive_.insert(id, now);
        out.append({rule, *running});
    }
    return out;
}

GuardAlert QuitRules::quitAlert(const Core::QuitRule &rule)
{
    return {QStringLiteral("rule-") + rule.bundleID, QStringLiteral("Quit ") + rule.name,
            QStringLiteral("It wasn't used for ") + QString::number(rule.minutes) + QStringLiteral(" minutes."),
            std::nullopt};
}
