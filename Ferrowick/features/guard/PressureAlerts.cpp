/*
 * Turns memory pressure readings into at most one alert per sustained spell. Each pass goes
 * through the condition, whether alerts are on or not, and a firing pass builds its text from the
 * level and the first app group.
 */
#include "Ferrowick/features/guard/PressureAlerts.h"

#include "Core/PressureLevel.h"
#include "Format/Format.h"

std::optional<GuardAlert> PressureAlerts::update(Core::PressureLevel level, const QList<Core::AppGroup> &groups,
                                                 Core::Date now, bool alertsOn)
{
    const bool fired = condition_.update(level != Core::PressureLevel::normal, now.secondsSince1970);
    if (!fired || !alertsOn)
        return std::nullopt;
    return alertFor(level, groups);
}

GuardAlert PressureAlerts::alertFor(Core::PressureLevel level, const QList<Core::AppGroup> &groups)
{
    const QString title = QStringLiteral("Memory pressure is ") + Core::label(level).toLower();
    if (groups.isEmpty())
        return {QStringLiteral("pressure"), title, QStringLiteral("Close some apps to free memory."), std::nullopt};
    // The first group is taken as the heaviest without a search, so the list must arrive sorted.
    const Core::AppGroup &top = groups.first();
    return {QStringLiteral("pressure"), title,
            top.name + QStringLiteral(" is using ") + byteString(top.footprint) +
                QStringLiteral(". Quit it to free memory."),
            top.bundleID};
}
