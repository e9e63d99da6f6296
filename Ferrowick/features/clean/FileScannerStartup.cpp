// Startup items: autostart entries and the service manager's units.
#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/Text.h"
#include "Ferrowick/services/Shell.h"

namespace FileScanner {

namespace {

constexpr double kSystemctlTimeout = 10;

} // namespace

StartupScan startupItems(const Places &places)
{
    StartupScan scan;
    scan.items = Platform::StartupItems::read(places.startupFolders);
    if (places.systemctl.isEmpty())
        return scan;
    // A failed or timed-out listing leaves every item shown as not running.
    const Shell::Result listing =
        Shell::run(places.systemctl, Platform::StartupItems::listUnitsArguments(), std::nullopt, kSystemctlTimeout);
    const QSet<QString> running = Platform::StartupItems::runningUnits(listing.stdout);
    for (const Core::LaunchItem &item : std::as_const(scan.items)) {
        const bool unit = Platform::StartupItems::isUnitPath(item.path);
        const QString unitName = unit ? item.label : Platform::StartupItems::autostartUnitName(item.label);
        if (running.contains(unitName))
            scan.loadedLabels.insert(item.label);
    }
    return scan;
}

std::optional<QString> disableStartupItem(const Core::LaunchItem &item, const Places &places)
{
    const bool unit = Platform::StartupItems::isUnitPath(item.path);
    if (places.systemctl.isEmpty())
        return unit ? std::optional(QStringLiteral("systemctl not found")) : std::nullopt;
    // A unit is stopped and kept from starting again. An autostart entry
    // starts nothing once its file is gone, but what the service manager
    // started from it at login still runs: that is stopped, and when there
    // is no such unit there is nothing to stop.
    const QStringList arguments =
        unit ? Platform::StartupItems::disableArguments(item.label)
             : Platform::StartupItems::stopArguments(Platform::StartupItems::autostartUnitName(item.label));
    const Shell::Result r = Shell::run(places.systemctl, arguments, std::nullopt, kSystemctlTimeout);
    if (r.status == 0 || (!unit && r.status == Platform::StartupItems::unitNotLoadedStatus))
        return std::nullopt;
    const QString reason = r.stderr.trimmed();
    return reason.isEmpty() ? QStringLiteral("systemctl exited with status %1").arg(r.status) : reason;
}

void bootoutAgents(const QStringList &paths, const Places &places)
{
    for (const QString &path : paths) {
        Core::LaunchItem item;
        item.path = path;
        item.label = Core::Text::lastPathComponent(path);
        if (!Platform::StartupItems::isUnitPath(path))
            item.label.chop(int(sizeof(".desktop") - 1));
        disableStartupItem(item, places); // failures are not reported
    }
}

} // namespace FileScanner
