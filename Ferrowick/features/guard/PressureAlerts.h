#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/MemoryStats.h"
#include "Core/SustainedCondition.h"
#include "Ferrowick/features/guard/GuardAlert.h"

#include <QList>
#include <optional>

// The memory-pressure alert: fires once pressure above normal has held for
// 30 s, and again only after it has stayed normal for 60 s.
class PressureAlerts {
public:
    // Feeds one pass; the alert to post when the condition fired and alerts
    // are on. The condition runs while alerts are off, so switching them on
    // later does not fire on a pressure spell that already fired.
    std::optional<GuardAlert> update(Core::PressureLevel level, const QList<Core::AppGroup> &groups, Core::Date now,
                                     bool alertsOn);
    const Core::SustainedCondition &condition() const { return condition_; }

    // The alert for a level, naming the heaviest group when there is one.
    static GuardAlert alertFor(Core::PressureLevel level, const QList<Core::AppGroup> &groups);

private:
    Core::SustainedCondition condition_{30, 60};
};
