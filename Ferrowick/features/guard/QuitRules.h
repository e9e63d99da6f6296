#pragma once

#include "Core/Date.h"
#include "Core/QuitRule.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/guard/GuardAlert.h"

#include <QHash>
#include <QList>
#include <QString>

// The clocks of the idle-app quit rules: when each app was last in front,
// and which running apps have been idle for their rule's minutes.
class QuitRules {
public:
    // A rule whose app is due to quit, and that app.
    struct Due {
        Core::QuitRule rule;
        RunningApplication app;
    };

    // Starts the clocks of the running apps.
    void seed(const QList<RunningApplication> &apps, Core::Date now);
    // An application came to the front: its clock restarts.
    void noteActivation(const QString &bundleID, Core::Date now);
    // No time before `now` counts as idle time.
    void restart(Core::Date now);
    // Walks the rules against the running apps: the front app's clock
    // restarts, a rule's app that is not running loses its clock, one seen
    // for the first time gets one, and one idle for its minutes is due (its
    // clock restarted). Parts of the session are never due.
    QList<Due> due(const QList<Core::QuitRule> &rules, const QList<RunningApplication> &apps, Core::Date now);
    const QHash<QString, Core::Date> &lastActive() const { return lastActive_; }

    // What is said once a due app was asked to quit.
    static GuardAlert quitAlert(const Core::QuitRule &rule);

private:
    QHash<QString, Core::Date> lastActive_;
};
