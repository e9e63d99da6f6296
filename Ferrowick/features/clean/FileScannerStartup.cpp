// Startup items: autostart entries and the service manager's units.
#include "Ferrowick/features/clean/FileScanner.h"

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
    if (!Platform::StartupItems::isUnitPath(item.path))
        return std::nullopt; // an autostart entry starts nothing once its file is gone
    if (places.systemctl.isEmpty())
        return QStringLiteral("systemctl not found");
    const Shell::Result r = Shell::run(places.systemctl, Platform::StartupItems::disableArguments(item.label),
                                       std::nullopt, kSystemctlTimeout);
    if (r.status == 0)
        return std::nullopt;
    const QString reason = r.stderr.trimmed();
    return reason.isEmpty() ? QStringLiteral("systemctl exited with status %1").arg(r.status) : reason;
}

void bootoutAgents(const QStringList &paths, const Places &places)
{
    if (places.systemctl.isEmpty())
        return;
    for (const QString &path : paths) {
        if (!Platform::StartupItems::isUnitPath(path))
            continue;
        Shell::run(places.systemctl, Platform::StartupItems::disableArguments(path.section(u'/', -1)), std::nullopt,
                   kSystemctlTimeout);
    }
}

} // namespace FileScanner
